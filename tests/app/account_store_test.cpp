#include "app/account_store.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include "settings/scratch_dir.h"
#include "text/encoding.h"

namespace tallowby::app {
namespace {

using Result = AccountStore::SaveResult;
using testing::ReadBytes;
using testing::ScratchDir;

class AccountStoreTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  AccountStore store_{dir_.Path(), std::string(kDefaultStorePassword)};
};

TEST_F(AccountStoreTest, FirstUseCreatesAnEmptyStore) {
  EXPECT_TRUE(store_.ListAccounts().empty()) << "missing file";
  EXPECT_EQ(store_.SaveAccount("1", "p"), Result::Failed) << "saving needs the store";
  EXPECT_FALSE(std::filesystem::exists(store_.Path()));

  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_EQ(store_.Path(), dir_.Path() / "user.dll");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"user.dll"});
  EXPECT_TRUE(store_.ListAccounts().empty());
  EXPECT_EQ(store_.FindPassword("12345"), std::nullopt);
}

TEST_F(AccountStoreTest, EnsureLeavesAnExistingStoreAlone) {
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("12345", "secret"), Result::Added);
  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_EQ(store_.ListAccounts(), std::vector<std::string>{"12345"});
}

TEST_F(AccountStoreTest, SavingTwiceKeepsOneRecord) {
  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_EQ(store_.SaveAccount("12345", "old"), Result::Added);
  EXPECT_EQ(store_.SaveAccount("12345", "new"), Result::Updated);
  EXPECT_EQ(store_.ListAccounts(), std::vector<std::string>{"12345"});
  EXPECT_EQ(store_.FindPassword("12345"), "new");
}

TEST_F(AccountStoreTest, RecordOrderIsKeptAndUpdatesStayInPlace) {
  ASSERT_TRUE(store_.EnsureStore());
  const std::string chinese = text::Gb("小号");
  for (const std::string qq : {"300", "100", chinese.c_str(), "200"}) {
    ASSERT_EQ(store_.SaveAccount(qq, "p" + qq), Result::Added);
  }
  ASSERT_EQ(store_.SaveAccount("100", "changed"), Result::Updated);
  EXPECT_EQ(store_.ListAccounts(), (std::vector<std::string>{"300", "100", chinese, "200"}));
  EXPECT_EQ(store_.FindPassword(chinese), "p" + chinese);
  EXPECT_EQ(store_.FindPassword("100"), "changed");
}

TEST_F(AccountStoreTest, LookupsAreExact) {
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("  123 ", "spaced"), Result::Added);
  ASSERT_EQ(store_.SaveAccount("abc", "lower"), Result::Added);
  EXPECT_EQ(store_.FindPassword("123"), std::nullopt) << "the trimmed lookup misses a number saved with spaces";
  EXPECT_EQ(store_.FindPassword("  123 "), "spaced");
  EXPECT_EQ(store_.FindPassword("ABC"), std::nullopt);
  EXPECT_EQ(store_.SaveAccount("123", "trimmed"), Result::Added) << "save matches the untrimmed number";
  EXPECT_EQ(store_.ListAccounts(), (std::vector<std::string>{"  123 ", "abc", "123"}));
}

TEST_F(AccountStoreTest, TextsThatLookLikeSqlAreJustTexts) {
  ASSERT_TRUE(store_.EnsureStore());
  const std::string tricky = "1' OR '1'='1";
  ASSERT_EQ(store_.SaveAccount("1", "one"), Result::Added);
  ASSERT_EQ(store_.SaveAccount(tricky, "\"; DROP TABLE accounts; --"), Result::Added);
  EXPECT_EQ(store_.FindPassword(tricky), "\"; DROP TABLE accounts; --");
  EXPECT_EQ(store_.ListAccounts(), (std::vector<std::string>{"1", tricky}));
}

TEST_F(AccountStoreTest, WrongPasswordOpensNothing) {
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("12345", "secret"), Result::Added);
  const AccountStore wrong(dir_.Path(), "not-wuxo");
  EXPECT_TRUE(wrong.ListAccounts().empty());
  EXPECT_EQ(wrong.FindPassword("12345"), std::nullopt);
  EXPECT_EQ(wrong.SaveAccount("12345", "other"), Result::Failed);
  EXPECT_TRUE(wrong.EnsureStore()) << "the file exists, so it is not made again";
  EXPECT_EQ(store_.FindPassword("12345"), "secret");
}

TEST_F(AccountStoreTest, DamagedFileOpensNothing) {
  testing::WriteBytes(store_.Path(), std::string(4096, 'x'));
  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_TRUE(store_.ListAccounts().empty());
  EXPECT_EQ(store_.SaveAccount("12345", "secret"), Result::Failed);
}

TEST_F(AccountStoreTest, FileIsNotPlainSqlite) {
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("98765", "cleartext-password"), Result::Added);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store_.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  EXPECT_NE(std::string(sqlite3_errmsg(db)).find("is not a database"), std::string::npos) << sqlite3_errmsg(db);
  sqlite3_close(db);

  const std::string bytes = ReadBytes(store_.Path());
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("cleartext-password"), std::string::npos);
  EXPECT_EQ(bytes.find("98765"), std::string::npos);
}

}  // namespace
}  // namespace tallowby::app
