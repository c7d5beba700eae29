// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/account_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/account_paths.h"
#include "settings/ini_file.h"
#include "settings/scratch_dir.h"
#include "text/encoding.h"

namespace tallowby::app {
namespace {

using Result = AccountStore::SaveResult;
using testing::ReadBytes;
using testing::ScratchDir;

// Runs AccountStore against real files in a scratch folder and checks both its answers and what is
// left on disk. EnsureStore has to succeed before a save can work; SaveAccount then reports Added,
// Updated or Failed, and FindProblem is asked for the reason after a failed save. The fixture
// gives each of its tests a new folder and a store over it, so no records pass between tests. The
// last tests turn to RemoveStaleTemporaries and use forked children to get dead process ids and
// interrupted writes.
class AccountStoreTest : public ::testing::Test {
 protected:
  // Declared before store_ because members are initialised in declaration order and store_ takes
  // its folder from dir_.Path().
  ScratchDir dir_;
  AccountStore store_{dir_.Path(), std::string(kDefaultStorePassword)};
};

TEST_F(AccountStoreTest, FirstUseCreatesAnEmptyStore) {
  EXPECT_TRUE(store_.ListAccounts().empty()) << "missing file";
  // Neither the listing above nor this save creates the file: the path must still be absent until
  // EnsureStore runs.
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
  // A second call that built a new file would lose account 12345, so the list after it shows that
  // the record survived.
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

// An update done as delete and insert would move 100 behind 200; the expected list keeps it
// second, where it was first saved.
TEST_F(AccountStoreTest, RecordOrderIsKeptAndUpdatesStayInPlace) {
  ASSERT_TRUE(store_.EnsureStore());
  const std::string chinese = text::Gb("小号");
  // c_str() gives the braced list a single element type, const char*; a std::string among the
  // literals would not compile. Each element is copied into qq, and the saved bytes must come back
  // unchanged.
  for (const std::string qq : {"300", "100", chinese.c_str(), "200"}) {
    ASSERT_EQ(store_.SaveAccount(qq, "p" + qq), Result::Added);
  }
  ASSERT_EQ(store_.SaveAccount("100", "changed"), Result::Updated);
  EXPECT_EQ(store_.ListAccounts(), (std::vector<std::string>{"300", "100", chinese, "200"}));
  EXPECT_EQ(store_.FindPassword(chinese), "p" + chinese);
  EXPECT_EQ(store_.FindPassword("100"), "changed");
}

// Matching neither trims nor folds case, so the spaced and the plain 123 end up as two records and
// ABC does not find abc.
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
  // Pasted between single quotes in a query, this text would read '1' OR '1'='1', a condition true
  // for every row. Saving it could then hit the record of account 1 instead of reporting Added.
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
  // The refused save must leave the record alone too, which the last lookup through the right
  // password confirms.
  EXPECT_EQ(wrong.SaveAccount("12345", "other"), Result::Failed);
  EXPECT_TRUE(wrong.EnsureStore()) << "the file exists, so it is not made again";
  EXPECT_EQ(store_.FindPassword("12345"), "secret");
}

TEST_F(AccountStoreTest, DamagedFileOpensNothing) {
  testing::WriteBytes(store_.Path(), std::string(4096, 'x'));
  // True here means only that a file with content is in place, not that it can be opened; the bad
  // bytes show when the store is read or saved to.
  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_TRUE(store_.ListAccounts().empty());
  EXPECT_EQ(store_.SaveAccount("12345", "secret"), Result::Failed);
}

TEST_F(AccountStoreTest, FileIsNotPlainSqlite) {
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("98765", "cleartext-password"), Result::Added);

  sqlite3* db = nullptr;
  // Opening without a key still succeeds, because SQLite does not read the file's header until a
  // statement needs it. The error is therefore expected from the query below.
  ASSERT_EQ(sqlite3_open_v2(store_.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  EXPECT_NE(std::string(sqlite3_errmsg(db)).find("is not a database"), std::string::npos) << sqlite3_errmsg(db);
  sqlite3_close(db);

  // The raw bytes must show neither the header text of an ordinary SQLite file nor the saved
  // number and password.
  const std::string bytes = ReadBytes(store_.Path());
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("cleartext-password"), std::string::npos);
  EXPECT_EQ(bytes.find("98765"), std::string::npos);
}

// The user.dll attacks: each kind of file where the store should be. An empty file holds nothing
// to lose and is made afresh; a file that holds data is never replaced, and the reason a save
// fails is found.
TEST_F(AccountStoreTest, ASaveThatCannotBeDoneFindsItsReasonAndKeepsTheFile) {
  using Problem = AccountStore::Problem;
  const std::string random = "\x93\x11random bytes that are no database\x00\xff" + std::string(4000, 'r');
  // Each make function receives the path where the store belongs, with nothing there yet, and puts
  // its obstacle in place.
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    Problem problem;
  } cases[] = {
      {"random bytes", [&](const auto& path) { testing::WriteBytes(path, random); }, Problem::NotAStore},
      {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }, Problem::Folder},
      {"another password",
       [](const auto& path) {
         // AccountStore takes a folder and adds the file name itself, so the parent is passed and
         // this store lands on the very path under test.
         const AccountStore other(path.parent_path(), "someone-else");
         ASSERT_TRUE(other.EnsureStore());
         ASSERT_EQ(other.SaveAccount("777", "theirs"), Result::Added);
       },
       Problem::NotAStore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one obstacle from being in the way of the next; the
    // fixture's own store is not used here.
    const ScratchDir dir;
    const AccountStore store(dir.Path(), std::string(kDefaultStorePassword));
    c.make(store.Path());
    const bool folder = std::filesystem::is_directory(store.Path());
    // Taken after make and before any store call, so the comparison at the end covers EnsureStore,
    // the save and FindProblem together.
    const std::string before = folder ? "" : ReadBytes(store.Path());

    // Only the folder makes EnsureStore fail; random bytes and a store with another password count
    // as an existing file, and the trouble appears at the save.
    EXPECT_EQ(store.EnsureStore(), !folder);
    EXPECT_EQ(store.SaveAccount("10001", "pw"), Result::Failed);
    EXPECT_EQ(store.FindProblem(), c.problem);
    EXPECT_EQ(std::filesystem::is_directory(store.Path()), folder);
    if (!folder) {
      EXPECT_EQ(ReadBytes(store.Path()), before) << "a file holding data is never overwritten";
    }
  }
}

TEST_F(AccountStoreTest, AnEmptyFileIsMadeAfresh) {
  testing::WriteBytes(store_.Path(), "");
  ASSERT_TRUE(store_.EnsureStore());
  EXPECT_EQ(store_.SaveAccount("10001", "pw"), Result::Added);
  EXPECT_EQ(store_.FindPassword("10001"), "pw");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"user.dll"});
}

// Returns the permission bits, including set-id and sticky. A failed stat gives 0xFFFF, which no
// real mode can equal since 07777 is 0xFFF.
unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// Sets the process's umask for one test: the usual 022 would let SQLite make a file all can read.
class Umask {
 public:
  // umask sets the new mask and returns the old one in a single call, so the earlier value is
  // caught here for the destructor to put back.
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }
  // A copy would restore the mask a second time, possibly after another change to it.
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

TEST_F(AccountStoreTest, TheStoreIsMadeReadableByItsOwnerOnlyAndStaysSo) {
  const Umask usual(022);
  for (const bool emptyFirst : {false, true}) {
    SCOPED_TRACE(emptyFirst ? "an empty user.dll made afresh" : "no user.dll");
    // Clears the store of the previous round; in the first round there is no file and remove just
    // returns false.
    std::filesystem::remove(store_.Path());
    if (emptyFirst) {
      testing::WriteBytes(store_.Path(), "");
      // Starts the empty file off readable by all, so the 0600 expected below must come from
      // EnsureStore and not from the file's earlier mode.
      std::filesystem::permissions(store_.Path(), std::filesystem::perms(0644));
    }
    ASSERT_TRUE(store_.EnsureStore());
    EXPECT_EQ(Mode(store_.Path()), 0600u);
    // Within a round the first save adds the account and the next two update it, hence the check
    // for anything but Failed.
    for (const char* password : {"first", "second", "third"}) {
      ASSERT_NE(store_.SaveAccount("10001", password), Result::Failed);
    }
    EXPECT_EQ(Mode(store_.Path()), 0600u) << "saves keep the mode";
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"user.dll"});
  }
}

// The 0600 mode applies when the store is made. A store that already holds data keeps 0640 through
// both a further EnsureStore and a save.
TEST_F(AccountStoreTest, AStoreKeepsTheModeItsOwnerGaveIt) {
  ASSERT_TRUE(store_.EnsureStore());
  std::filesystem::permissions(store_.Path(), std::filesystem::perms(0640));
  ASSERT_TRUE(store_.EnsureStore());
  ASSERT_EQ(store_.SaveAccount("10001", "pw"), Result::Added);
  EXPECT_EQ(Mode(store_.Path()), 0640u);
}

TEST_F(AccountStoreTest, AFolderWhereNothingCanBeCreatedIsTold) {
  // /proc refuses new files even to root, which ignores permission bits.
  const AccountStore store("/proc/self", std::string(kDefaultStorePassword));
  EXPECT_FALSE(store.EnsureStore());
  EXPECT_EQ(store.SaveAccount("10001", "pw"), Result::Failed);
  EXPECT_EQ(store.FindProblem(), AccountStore::Problem::Missing);
}

TEST_F(AccountStoreTest, AReadOnlyFolderIsTold) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_TRUE(store_.EnsureStore());
  // The store file itself stays writable; what the folder now refuses is new entries, and SQLite
  // needs to create a rollback journal beside the database to change it.
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(store_.SaveAccount("10001", "pw"), Result::Failed);
  EXPECT_EQ(store_.FindProblem(), AccountStore::Problem::ReadOnly);

  // Gives back the write permission, without which the folder's contents could not be deleted.
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
}

// A process id that no process has now: a child that has ended and been reaped.
long DeadPid() {
  // The child leaves by _exit, so it runs none of the parent's exit handlers. Waiting for it
  // matters: an ended child that is not reaped still holds its process id.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(StaleTemporaries, OnlyThoseOfDeadProcessesGo) {
  const ScratchDir dir;
  const std::string dead = std::to_string(DeadPid());
  const std::string own = std::to_string(::getpid());
  const std::filesystem::path folder = dir.Path() / "10001";
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(dir.Path() / "bin");
  // Two name forms are to go: the store's, with the process id last or followed by -journal, and
  // the account folder's, with a leading dot and a count after the id.
  const std::vector<std::filesystem::path> stale = {
      dir.Path() / ("user.dll.tmp-" + dead),
      dir.Path() / ("user.dll.tmp-" + dead + "-journal"),
      folder / (".config.ini.tmp-" + dead + "-0"),
      folder / (".10001.gif.tmp-" + dead + "-17"),
  };
  const std::vector<std::filesystem::path> kept = {
      dir.Path() / ("user.dll.tmp-" + own),          // this process may be about to rename it
      dir.Path() / "user.dll.tmp-1",                 // init is alive
      dir.Path() / "user.dll.tmp-x1",                // not a process id
      dir.Path() / "user.dll",
      folder / (".config.ini.tmp-" + own + "-0"),
      folder / (".config.ini.tmp-" + dead),          // no count: not a name this program makes
      folder / (".other.ini.tmp-" + dead + "-0"),    // not a file of the account folder
      folder / "config.ini",
      folder / "10001.gif",
      dir.Path() / "bin" / (".config.ini.tmp-" + dead + "-0.keep"),
  };
  for (const auto& file : stale) testing::WriteBytes(file, "half");
  for (const auto& file : kept) testing::WriteBytes(file, "keep");

  // One call has to cover the data folder and the account folder below it.
  RemoveStaleTemporaries(dir.Path());

  for (const auto& file : stale) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// The attack that left them: a writer killed at random moments while it replaces config.ini.
// Whatever moment the kill hits, the file is the old or the new one, and the start-up clean-up
// leaves no temporary behind.
TEST(StaleTemporaries, AWriterKilledMidWriteLeavesAWholeFileAndNoLeftovers) {
  const ScratchDir dir;
  const std::filesystem::path folder = dir.Path() / "10001";
  std::filesystem::create_directory(folder);
  const std::filesystem::path file = folder / "config.ini";
  // The versions differ in both letter and length, so a cut-off or mixed file equals neither of
  // them.
  const std::string versions[] = {std::string(50000, 'a'), std::string(70000, 'b')};
  ASSERT_TRUE(settings::WriteFileAtomically(file, versions[0]));
  // The wait before the kill grows from 2 ms in round 0 to 2000 + 11 * 1500 = 18500 microseconds
  // in round 11, so the kills fall at different points of the writing.
  for (int kill = 0; kill < 12; ++kill) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The loop has no exit, so the child never runs on into the test code below; only SIGKILL
      // ends it.
      for (int n = 0;; ++n) (void)settings::WriteFileAtomically(file, versions[n % 2]);
    }
    ::usleep(static_cast<useconds_t>(2000 + kill * 1500));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadBytes(file);
    EXPECT_TRUE(now == versions[0] || now == versions[1]) << "kill " << kill << ": " << now.size() << " bytes";
  }
  // Runs once after all twelve kills, so it must clear whatever several dead writers left.
  RemoveStaleTemporaries(dir.Path());
  EXPECT_EQ(dir.Entries(folder), std::vector<std::string>{"config.ini"});
}

}  // namespace
}  // namespace tallowby::app
