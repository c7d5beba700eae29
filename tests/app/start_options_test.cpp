// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/scratch_dir.h"

namespace tallowby::app {
namespace {

// Runs the command-line parser on literal argument lists, reads small ini files through the hosts
// and store-password readers, and starts the embedded service in a scratch directory. A refused
// command line is recognised by a non-empty error in the returned options, usually matched by a
// fragment of its message. The HostsFile fixture rewrites one file per read, and its tests tell a
// missing configuration from a broken one by whether the error text is empty. The service test
// checks file permissions on the database it leaves behind.
StartOptions Parse(std::vector<const char*> args) {
  // Fills the place of the program name in argv[0], so the options under test start at index 1. No
  // null pointer follows the last argument; the count alone marks the end.
  args.insert(args.begin(), "tallowby");
  return ParseStartOptions(static_cast<int>(args.size()), args.data());
}

TEST(StartOptions, CommandLine) {
  EXPECT_TRUE(Parse({"--help"}).help);
  const StartOptions both = Parse({"--server", "LocalHost:08080", "--data-dir", "/tmp/x"});
  EXPECT_TRUE(both.error.empty());
  // The address comes back normalised: the host in lower case and the port without its leading
  // zero, 08080 becoming 8080.
  EXPECT_EQ(both.server, "localhost:8080");
  EXPECT_EQ(both.dataDir, std::filesystem::path("/tmp/x"));
  const StartOptions none = Parse({});
  // An option left out stays unset, so a caller can tell it from one that was given.
  EXPECT_FALSE(none.server);
  EXPECT_FALSE(none.dataDir);
  EXPECT_FALSE(none.printState);
  const StartOptions state = Parse({"--headless", "--print-state", "--account", "10001"});
  EXPECT_TRUE(state.error.empty());
  EXPECT_TRUE(state.printState);
  // In turn: a missing value, a slash in the host, port 0, another missing value and an unknown
  // option.
  for (const auto& bad : std::vector<std::vector<const char*>>{
           {"--server"}, {"--server", "a/b:1"}, {"--server", "h:0"}, {"--data-dir"}, {"--what"}}) {
    EXPECT_FALSE(Parse(bad).error.empty()) << bad.front();
  }
}

TEST(StartOptions, SeveralAccounts) {
  const StartOptions listed = Parse({"--headless", "--accounts", "10001,20002,30003"});
  EXPECT_TRUE(listed.error.empty()) << listed.error;
  EXPECT_EQ(listed.accounts, (std::vector<std::string>{"10001", "20002", "30003"}));
  EXPECT_TRUE(Parse({"--all-accounts"}).allAccounts);
  // Each entry pairs a command line with a fragment its message must contain. An empty element is
  // refused in the middle of the list and at its end, and a repeated number is an error, not
  // merged into one.
  const struct {
    std::vector<const char*> args;
    const char* says;
  } refused[] = {
      {{"--accounts"}, "needs a value"},
      {{"--accounts", ""}, "QQ numbers"},
      {{"--accounts", "10001,,20002"}, "QQ numbers"},
      {{"--accounts", "10001,abc"}, "QQ numbers"},
      {{"--accounts", "10001,"}, "QQ numbers"},
      {{"--accounts", "10001,10001"}, "twice"},
      {{"--accounts", "10001", "--account", "10002"}, "one of them"},
      {{"--accounts", "10001", "--all-accounts"}, "together"},
      {{"--all-accounts", "--save-account"}, "--save-account"},
      {{"--accounts", "10001", "--print-state"}, "--print-state"},
  };
  for (const auto& bad : refused) {
    const std::string error = Parse(bad.args).error;
    EXPECT_NE(error.find(bad.says), std::string::npos) << bad.args.front() << ": " << error;
  }
}

TEST(StartOptions, SetWebPasswordIsAHeadlessRunOfItsOwn) {
  const StartOptions set = Parse({"--set-web-password"});
  EXPECT_TRUE(set.error.empty()) << set.error;
  EXPECT_TRUE(set.setWebPassword);
  // No --headless was passed; the option switches it on by itself.
  EXPECT_TRUE(set.headless) << "it needs no display";
  EXPECT_TRUE(Parse({"--set-web-password", "--data-dir", "/tmp/x"}).error.empty());
  // The last case puts --set-web-password second, so the conflict must be found in either order.
  for (const auto& bad : std::vector<std::vector<const char*>>{{"--set-web-password", "--account", "10001"},
                                                              {"--set-web-password", "--all-accounts"},
                                                              {"--set-web-password", "--accounts", "1,2"},
                                                              {"--print-state", "--set-web-password"}}) {
    EXPECT_NE(Parse(bad).error.find("--set-web-password"), std::string::npos) << bad[1];
  }
}

TEST(StartOptions, GoalTakesTheThemeAsTyped) {
  const StartOptions named = Parse({"--headless", "--account", "10001", "--goal", "星砂海湾"});
  EXPECT_TRUE(named.error.empty()) << named.error;
  // The parser hands the text on without looking the theme up, so a name and a number such as 3
  // are both kept as strings.
  EXPECT_EQ(named.goal, "星砂海湾");
  EXPECT_EQ(Parse({"--accounts", "10001,10002", "--goal", "3"}).goal, "3");
  const struct {
    std::vector<const char*> args;
    const char* says;
  } refused[] = {
      {{"--goal"}, "needs a value"},
      {{"--goal", ""}, "theme's name or id"},
      {{"--goal", "3", "--print-state"}, "--print-state"},
      {{"--goal", "3", "--set-web-password"}, "--set-web-password"},
  };
  for (const auto& bad : refused) {
    const std::string error = Parse(bad.args).error;
    EXPECT_NE(error.find(bad.says), std::string::npos) << bad.args.back() << ": " << error;
  }
}

class HostsFile : public ::testing::Test {
 protected:
  std::optional<transport::HostConfig> Read(const std::string& text) {
    testing::WriteBytes(file_, text);
    // Cleared before each read, so a message found afterwards belongs to that read.
    error_.clear();
    return ReadHostsFile(file_, &error_);
  }
  testing::ScratchDir dir_;
  // Built from dir_, which therefore has to be declared before it.
  std::filesystem::path file_ = dir_.Path() / kHostsFileName;
  std::string error_;
};

TEST_F(HostsFile, ServerSetsEveryRoleAndRolesOverrideIt) {
  const auto hosts = Read("[hosts]\r\nserver=127.0.0.1:9000\r\nupdate=updates.example\r\n");
  ASSERT_TRUE(hosts);
  EXPECT_EQ(hosts->login, "127.0.0.1:9000");
  EXPECT_EQ(hosts->game, "127.0.0.1:9000");
  EXPECT_EQ(hosts->statics, "127.0.0.1:9000");
  EXPECT_EQ(hosts->update, "updates.example");
}

TEST_F(HostsFile, MissingFileSectionOrRolesMeanNotConfigured) {
  EXPECT_FALSE(ReadHostsFile(dir_.Path() / "absent.ini", &error_));
  // No result together with an empty error means not configured, as opposed to configured wrongly.
  EXPECT_TRUE(error_.empty());
  EXPECT_FALSE(Read("[other]\r\nserver=h:1\r\n"));
  EXPECT_TRUE(error_.empty());
}

TEST_F(HostsFile, BadOrIncompleteHostsAreReported) {
  // 99999 is above 65535, the highest port number.
  EXPECT_FALSE(Read("[hosts]\r\nserver=h:99999\r\n"));
  EXPECT_NE(error_.find("server"), std::string::npos);
  // With no server line to fall back on, giving game alone leaves login without a host, and the
  // message names it.
  EXPECT_FALSE(Read("[hosts]\r\ngame=h:1\r\n"));
  EXPECT_NE(error_.find("login"), std::string::npos) << "every role needs a host";
}

TEST_F(HostsFile, StorePasswordIsASettingWithTheOldDefault) {
  // A missing file gives the built-in default, not an empty password.
  EXPECT_EQ(ReadStorePassword(dir_.Path() / "absent.ini"), "wuxo");
  testing::WriteBytes(file_, "[account-store]\r\npassword=s3cret\r\n");
  EXPECT_EQ(ReadStorePassword(file_), "s3cret");
}

TEST(EmbeddedService, KeepsTheGameInAFileForItsOwnerOnly) {
  testing::ScratchDir dir;
  // Under mask 022 a file created the usual way would be readable by others, so finding 0600 below
  // shows that the service narrows the mode itself.
  const mode_t savedMask = ::umask(022);
  {
    EmbeddedService service;
    std::string error;
    // Kept in a variable because a failing ASSERT leaves the test at once; the process-wide mask
    // must be put back first.
    const bool started = service.Start(dir.Path(), &error);
    ::umask(savedMask);
    ASSERT_TRUE(started) << error;
    const std::filesystem::path db = dir.Path() / kEmbeddedDatabaseName;
    // SQLite keeps the -wal and -shm files next to a database in write-ahead mode while it is
    // open, so they are checked while the service still exists.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
      const std::filesystem::path file = db.string() + suffix;
      ASSERT_TRUE(std::filesystem::exists(file)) << file;
      EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600)) << file;
    }
  }
  // A file its owner opened up stays as it is.
  const std::filesystem::path db = dir.Path() / kEmbeddedDatabaseName;
  // The first service is gone by now. The second start must not set the mode back to 0600.
  std::filesystem::permissions(db, std::filesystem::perms(0640));
  EmbeddedService again;
  ASSERT_TRUE(again.Start(dir.Path(), nullptr));
  EXPECT_EQ(std::filesystem::status(db).permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace tallowby::app
