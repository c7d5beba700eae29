// SPDX-License-Identifier: GPL-3.0-or-later
// A client killed outright (SIGKILL, a power cut as far as the process can tell) in the middle of
// its writes: settings switches, the card orders and account saves. A child process repeats them
// and reports each finished write on a pipe; the parent kills it at a random moment, then checks
// that config.ini is whole and parseable with every key there once and each value the last
// finished write or the one under way, and that user.dll opens with every finished save in it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/account_paths.h"
#include "app/account_store.h"
#include "settings/ini_file.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"

namespace tallowby::app {
namespace {

namespace keys = settings::keys;

constexpr char kQq[] = "10001";

const std::vector<std::string_view>& SettingKeys() {
  static const std::vector<std::string_view> all = {
      keys::kAutoCollect,    keys::kAutoSteal,   keys::kAutoRefine,   keys::kAutoBuy,
      keys::kUseStealFriend, keys::kStealFriend, keys::kRefineOrder,  keys::kStealOrder,
      keys::kUseExchangeAccount, keys::kSecondaryAccounts,
  };
  return all;
}

// Write number `n` of the endless sequence the child runs: every eighth one saves an account, the
// rest set one setting. Values differ from write to write, and orders grow and shrink.
struct Write {
  bool account = false;
  std::string key;  // a setting key, or the account
  std::string value;
};

Write WriteNumber(std::uint64_t n) {
  if (n % 8 == 7) return {true, "2000" + std::to_string(n / 8 % 4), "pw-" + std::to_string(n)};
  const auto& all = SettingKeys();
  const std::string_view key = all[n % all.size()];
  std::string value;
  if (key == keys::kRefineOrder || key == keys::kStealOrder || key == keys::kSecondaryAccounts) {
    for (std::uint64_t i = 0; i < n % 40; ++i) value += std::to_string(100 + (n + i) % 600) + "|";
  } else {
    value = std::to_string(n);
  }
  return {false, std::string(key), value};
}

// Runs writes from `first` on until killed, sending the number of each finished one on `fd`.
[[noreturn]] void Writer(const std::filesystem::path& dataDir, std::uint64_t first, int fd) {
  const settings::SettingsFile config(AccountFolder(dataDir, kQq), kQq);
  const AccountStore store(dataDir, std::string(kDefaultStorePassword));
  for (std::uint64_t n = first;; ++n) {
    const Write write = WriteNumber(n);
    const bool done = write.account ? store.SaveAccount(write.key, write.value) != AccountStore::SaveResult::Failed
                                    : config.Write(write.key, write.value);
    if (!done) ::_exit(3);
    if (::write(fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) ::_exit(4);
  }
}

// The number of the last write the child reported, or nothing when it reported none.
std::optional<std::uint64_t> LastReported(int fd) {
  std::optional<std::uint64_t> last;
  std::uint64_t n = 0;
  while (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) last = n;
  return last;
}

// SQLite's integrity check of the enciphered store, opened as the store opens it.
std::string StoreCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    const std::string key = "PRAGMA key = '" + std::string(kDefaultStorePassword) + "'";
    sqlite3_exec(db, key.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
      result.clear();
      while (sqlite3_step(check) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return result;
}

TEST(CrashSafety, KilledWritersLeaveWholeSettingsAndAnOpenableAccountStore) {
  const testing::ScratchDir dir;
  ASSERT_TRUE(EnsureAccountFolder(dir.Path(), kQq));
  const settings::SettingsFile config(AccountFolder(dir.Path(), kQq), kQq);
  const AccountStore store(dir.Path(), std::string(kDefaultStorePassword));
  ASSERT_TRUE(store.EnsureStore());

  // What the files must hold: every key and account with the value of its last finished write.
  std::map<std::string, std::string> settings;
  std::map<std::string, std::string> accounts;
  for (const std::string_view key : SettingKeys()) {
    ASSERT_TRUE(config.Write(key, "start"));
    settings[std::string(key)] = "start";
  }

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Each round waits for 0 to 2 finished writes (so most rounds kill after some, however slow the
  // machine), then kills anywhere up to 20 ms later: between writes or in the middle of one.
  std::uniform_int_distribution<int> writesFirst(0, 2);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  constexpr int kKills = 25;
  std::uint64_t next = 0;
  int killedMidWay = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Writer(dir.Path(), next, fds[1]);
    }
    ::close(fds[1]);
    std::optional<std::uint64_t> last;
    for (int k = writesFirst(random); k > 0; --k) {
      std::uint64_t n = 0;
      if (::read(fds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) break;
      last = n;
    }
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    if (const std::optional<std::uint64_t> later = LastReported(fds[0])) last = later;
    ::close(fds[0]);

    // Finished writes are known; the one after the last could be done or not.
    const std::uint64_t end = last ? *last + 1 : next;
    for (std::uint64_t n = next; n < end; ++n) {
      const Write write = WriteNumber(n);
      (write.account ? accounts : settings)[write.key] = write.value;
    }
    const Write underWay = WriteNumber(end);
    if (last) killedMidWay += 1;

    const std::string bytes = testing::ReadBytes(config.Path());
    const settings::IniDocument document(bytes);
    const std::vector<settings::IniEntry> section = document.Section(kQq);
    ASSERT_EQ(section.size(), settings.size()) << "kill " << kill << ": config.ini holds\n" << bytes;
    for (const auto& entry : section) {
      const auto expected = settings.find(entry.key);
      ASSERT_NE(expected, settings.end()) << "kill " << kill << ": unknown key " << entry.key;
      const bool ok = entry.value == expected->second ||
                      (!underWay.account && underWay.key == entry.key && underWay.value == entry.value);
      ASSERT_TRUE(ok) << "kill " << kill << ": key " << entry.key << " = \"" << entry.value << "\", last written \""
                      << expected->second << "\"";
      expected->second = entry.value;
    }

    ASSERT_EQ(StoreCheck(store.Path()), "ok") << "kill " << kill;
    const std::vector<std::string> listed = store.ListAccounts();
    ASSERT_GE(listed.size(), accounts.size()) << "kill " << kill << ": user.dll lost an account";
    for (const std::string& account : listed) {
      const std::optional<std::string> password = store.FindPassword(account);
      ASSERT_TRUE(password.has_value()) << account;
      const auto expected = accounts.find(account);
      const bool isUnderWay = underWay.account && underWay.key == account && underWay.value == *password;
      ASSERT_TRUE(isUnderWay || (expected != accounts.end() && expected->second == *password))
          << "kill " << kill << ": account " << account << " has \"" << *password << "\"";
      accounts[account] = *password;
    }
    ASSERT_EQ(listed.size(), accounts.size());
    next = end + 1;
  }

  RemoveStaleTemporaries(dir.Path());
  RemoveStaleStoreTemporaries(dir.Path());
  // A writer killed while SQLite was opening its rollback journal can leave an empty one behind.
  // That is SQLite's own file, not a hot journal (the checks above read the store through it), and
  // the next write transaction reuses it; only files of our own writers must be gone.
  std::vector<std::string> entries = dir.Entries();
  std::erase(entries, "user.dll-journal");
  EXPECT_EQ(entries, (std::vector<std::string>{std::string(AccountFolderName(kQq)), "user.dll"}));
  EXPECT_EQ(dir.Entries(AccountFolder(dir.Path(), kQq)), std::vector<std::string>{"config.ini"});
  // Enough rounds must have got some writes done, or the kills tested little.
  EXPECT_GE(killedMidWay, kKills / 4);
  RecordProperty("kills", kKills);
  RecordProperty("rounds_with_finished_writes", killedMidWay);
  RecordProperty("writes", static_cast<int>(next));
}

}  // namespace
}  // namespace tallowby::app
