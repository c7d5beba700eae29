// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of the program side by side in one data directory, one per account, as players run
// them: each in its own process, saving its account into the shared user.dll and writing its own
// config.ini, or running its own embedded game service on the shared database, all at once.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/account_paths.h"
#include "app/account_store.h"
#include "app/start_options.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"

// Launches the helper program twice on one scratch directory and then inspects what the two
// processes left there. RunBoth spawns both, creates the file they wait for and collects their
// exit codes; the contents are examined only if both codes are 0. Each process writes values that
// count up with the round, so the final value is known in advance and a lost write at the end
// shows. One test reads the result through the account store and the settings, the other straight
// from the database.
extern char** environ;

namespace tallowby::app {
namespace {

// Passed to the helper and also used for the expected values, so the two cannot drift apart.
constexpr int kRounds = 25;

pid_t Spawn(const std::string& mode, const std::filesystem::path& dataDir, const std::string& qq) {
  std::vector<std::string> args{TWO_COPIES_HELPER_PATH, mode, dataDir.string(), qq, std::to_string(kRounds)};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until posix_spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A process killed by a signal has no exit code; -1 keeps it from passing as a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts both copies, lets them go at the same moment, and gives their exit codes.
std::vector<int> RunBoth(const std::string& mode, const std::filesystem::path& dataDir) {
  const pid_t first = Spawn(mode, dataDir, "10001");
  const pid_t second = Spawn(mode, dataDir, "10002");
  // The helper polls for the file's existence, not its content. It is created only after both have
  // been spawned, so that neither gets a head start.
  std::ofstream(dataDir / "go").put('1');
  // Braces evaluate from left to right, so the codes come back in the order the copies were
  // started.
  return {Wait(first), Wait(second)};
}

// Rounds count from 0, so 25 of them end with 10001-24.
std::string LastValue(const std::string& qq) { return qq + "-" + std::to_string(kRounds - 1); }

TEST(TwoCopies, SavingAccountsAndSettingsAtOnceLosesNothing) {
  testing::ScratchDir dir;
  ASSERT_EQ(RunBoth("files", dir.Path()), (std::vector<int>{0, 0})) << "every save of both copies went through";

  const AccountStore store(dir.Path(), std::string(kDefaultStorePassword));
  std::vector<std::string> accounts = store.ListAccounts();
  // The order of the records may depend on which process saved first.
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ(accounts, (std::vector<std::string>{"10001", "10002"})) << "one record each, in a store that opens";
  for (const std::string qq : {"10001", "10002"}) {
    SCOPED_TRACE(qq);
    EXPECT_EQ(store.FindPassword(qq), LastValue(qq));
    const settings::SettingsFile settings = AccountSettings(dir.Path(), qq);
    EXPECT_EQ(settings.Read(settings::keys::kRefineOrder), LastValue(qq));
    std::ifstream file(settings.Path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(qq == "10001" ? "10002" : "10001"), std::string::npos) << "nothing of the other account";
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    // Looks for leftovers of interrupted writes by the marks in their names, in the account
    // folders too.
    if (name.find(".tmp-") != std::string::npos || name.ends_with("-journal")) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << "no temporary file is left: " << (left.empty() ? "" : left.front());
}

TEST(TwoCopies, TwoEmbeddedServicesShareOneDatabaseSafely) {
  testing::ScratchDir dir;
  ASSERT_EQ(RunBoth("service", dir.Path()), (std::vector<int>{0, 0})) << "every request of both services went through";

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir.Path() / kEmbeddedDatabaseName).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  // Gives the first column of the first row. A statement that fails or finds no row gives an empty
  // string, which then fails the comparison.
  const auto query = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // Also reached when preparing failed; SQLite accepts a null statement here.
    sqlite3_finalize(statement);
    return value;
  };
  EXPECT_EQ(query("PRAGMA integrity_check"), "ok");
  for (const char* qq : {"10001", "10002"}) {
    // Each service set its own account to 0 through 24, so 24 in both rows shows that neither
    // overwrote the other's.
    EXPECT_EQ(query(std::string("SELECT money FROM accounts WHERE qq = ") + qq), std::to_string(kRounds - 1)) << qq;
  }
}

}  // namespace
}  // namespace tallowby::app
