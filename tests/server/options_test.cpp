// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "text/encoding.h"

namespace tallowby::server {
namespace {

// Passes argument lists to ParseServerArgs and checks the options or the error text that come
// back; an empty error means the arguments were accepted. Parse puts a program name in front,
// since the parser gets a count and an array as main does. The array has no closing null pointer,
// so the parser has to go by the count. The tests cover the defaults, both ways of writing a
// value, the limits of the numbers, the accounts file and the help text.
ParsedArgs Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tallowby-server");
  return ParseServerArgs(static_cast<int>(args.size()), args.data());
}

TEST(ServerArgs, DefaultsAreASafeLocalService) {
  const ParsedArgs parsed = Parse({});
  EXPECT_TRUE(parsed.error.empty());
  EXPECT_EQ(parsed.options.bind, "127.0.0.1");
  // Port 0 lets the system choose a free port.
  EXPECT_EQ(parsed.options.port, 0);
  EXPECT_EQ(parsed.options.db, ":memory:");
  EXPECT_FALSE(parsed.options.testControl);
  EXPECT_FALSE(parsed.options.refineSeconds) << "recipes keep their own times";
  EXPECT_EQ(parsed.options.requestTimeout, std::chrono::seconds(10));
  EXPECT_EQ(parsed.options.workers, 32);
  EXPECT_EQ(parsed.options.captchaFetchesPerMinute, 120);
  // The version is the project's (the client's own tests compare it with the about block).
  EXPECT_TRUE(DefaultVersionText().starts_with(text::Gb("Tallowby魔卡 v"))) << DefaultVersionText();
}

TEST(ServerArgs, ReadsEveryOption) {
  // Mixes "--name value" with "--name=value" and gives options in no special order. "-3600" shows
  // that a value may begin with a dash without being taken for an option.
  const ParsedArgs parsed =
      Parse({"--port", "8080", "--bind=0.0.0.0", "--db", "/tmp/x.db", "--captcha", "ABCD", "--seed", "9",
             "--clock-offset", "-3600", "--time", "1700000000", "--catalogue-layout", "spaced", "--version-text",
             "Tallowby魔卡 v1.5", "--update-file", "f", "--update-key", "k", "--update-path", "/u/x",
             "--add-account", "10001:pa:ss", "--add-account=10002:x", "--closed-registration", "--test-control",
             "--verbose", "--request-timeout", "3", "--workers=64", "--captcha-rate", "10"});
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  const ServerOptions& o = parsed.options;
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.db, "/tmp/x.db");
  EXPECT_EQ(o.captcha, "ABCD");
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.seed, 9U);
  EXPECT_EQ(o.clockOffset, -3600);
  EXPECT_EQ(o.fixedTime, 1700000000);
  EXPECT_EQ(o.catalogueLayout, CatalogueLayout::kSpaced);
  // The argument arrives as UTF-8 but is kept in the encoding text::Gb produces, so the expected
  // text is converted too.
  EXPECT_EQ(o.versionText, text::Gb("Tallowby魔卡 v1.5"));
  EXPECT_EQ(o.updateFile, "f");
  EXPECT_EQ(o.updateKey, "k");
  EXPECT_EQ(o.updatePath, "/u/x");
  ASSERT_EQ(o.accounts.size(), 2U);
  EXPECT_EQ(o.accounts[0].qq, 10001);
  // The entry is split at its first colon, so a password may hold colons itself: "10001:pa:ss"
  // gives number 10001 and password "pa:ss".
  EXPECT_EQ(o.accounts[0].password, "pa:ss");
  EXPECT_EQ(o.accounts[1].qq, 10002);
  EXPECT_TRUE(o.closedRegistration);
  EXPECT_TRUE(o.testControl);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.requestTimeout, std::chrono::seconds(3));
  EXPECT_EQ(o.workers, 64);
  EXPECT_EQ(o.captchaFetchesPerMinute, 10);
}

TEST(ServerArgs, RejectsBadValues) {
  // Many rows sit right at a limit: a timeout of 0 or 3601 and a worker count of 0 or 1025 are
  // refused. A port above 65535 is refused too, and so is an option whose value is missing.
  const std::vector<std::vector<const char*>> bad = {
      {"--port", "70000"}, {"--port", "x"}, {"--port"}, {"--seed", "-1"}, {"--catalogue-layout", "wide"},
      {"--add-account", "10001"}, {"--update-path", "x"}, {"--frobnicate", "1"}, {"--time", "soon"},
      {"--request-timeout", "0"}, {"--request-timeout", "3601"}, {"--request-timeout", "1.5"},
      {"--workers", "0"}, {"--workers", "1025"}, {"--workers", "-1"},
      {"--captcha-rate", "0"}, {"--captcha-rate", "x"},
  };
  for (const auto& args : bad) EXPECT_FALSE(Parse(args).error.empty()) << args[0];
}

TEST(ServerArgs, RefineSecondsTakeAWholeNumberFromOneUp) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> seconds;  // nothing: the arguments are refused
  };
  // 2147483647 is the largest 32-bit int and has to pass, while one more must be refused and not
  // wrap around. "1.5" and "5s" begin with good digits, so the parser must require the whole text
  // to be a number.
  const std::vector<Case> cases = {
      {{"--refine-seconds", "1"}, 1},
      {{"--refine-seconds=30"}, 30},
      {{"--refine-seconds", "2147483647"}, 2147483647},
      {{"--refine-seconds", "0"}, std::nullopt},
      {{"--refine-seconds", "-5"}, std::nullopt},
      {{"--refine-seconds", "2147483648"}, std::nullopt},
      {{"--refine-seconds", "1.5"}, std::nullopt},
      {{"--refine-seconds", "5s"}, std::nullopt},
      {{"--refine-seconds", ""}, std::nullopt},
      {{"--refine-seconds"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const ParsedArgs parsed = Parse(c.args);
    // The last case has no value to print, so the option's name stands in for it in the messages.
    const std::string shown = c.args.size() > 1 ? c.args[1] : c.args[0];
    if (c.seconds) {
      EXPECT_TRUE(parsed.error.empty()) << shown << ": " << parsed.error;
      EXPECT_EQ(parsed.options.refineSeconds, c.seconds) << shown;
    } else {
      EXPECT_FALSE(parsed.error.empty()) << shown;
    }
  }
}

TEST(ServerArgs, AccountsFromAFileKeepPasswordsOffTheCommandLine) {
  // The process id keeps test runs that happen at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("tallowby-accounts-" + std::to_string(::getpid()));
  // The stream is a temporary and closes at the end of the statement, so the text is written out
  // before the parser opens the file. The content mixes line endings and holds a comment and blank
  // lines; a carriage return kept by mistake would end up in the password.
  std::ofstream(path) << "# seed accounts\r\n10001:pa:ss\r\n\n10002:x\n";
  const ParsedArgs parsed = Parse({"--accounts-file", path.c_str()});
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  ASSERT_EQ(parsed.options.accounts.size(), 2u);
  EXPECT_EQ(parsed.options.accounts[0].qq, 10001);
  EXPECT_EQ(parsed.options.accounts[0].password, "pa:ss");
  EXPECT_EQ(parsed.options.accounts[1].password, "x");
  std::ofstream(path) << "10003\n";
  EXPECT_NE(Parse({"--accounts-file", path.c_str()}).error.find(":1:"), std::string::npos);
  std::filesystem::remove(path);
  EXPECT_FALSE(Parse({"--accounts-file", "/nonexistent/accounts"}).error.empty());
}

TEST(ServerArgs, LimitsOnConnectionsAndCaptchaCodes) {
  const ServerOptions defaults = Parse({}).options;
  EXPECT_EQ(defaults.maxConnections, 4096);
  EXPECT_EQ(defaults.connectionsPerPeer, 32);
  EXPECT_EQ(defaults.captchaCodes, 65536);
  const ParsedArgs parsed = Parse({"--max-connections", "100", "--peer-connections=0", "--captcha-codes", "500"});
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  // Zero is accepted for the connections per peer, where it means no limit, but refused for the
  // total below.
  EXPECT_EQ(parsed.options.maxConnections, 100);
  EXPECT_EQ(parsed.options.connectionsPerPeer, 0);  // no limit
  EXPECT_EQ(parsed.options.captchaCodes, 500);
  // 1000001 is one past a million, and 99999999999 does not fit 32 bits, so it must be refused
  // instead of being cut down to some smaller number.
  const std::vector<std::vector<const char*>> bad = {
      {"--max-connections", "0"}, {"--max-connections", "1000001"}, {"--peer-connections", "-1"},
      {"--peer-connections", "x"}, {"--captcha-codes", "0"}, {"--captcha-codes", "99999999999"},
  };
  // Prints the value as well, so each row in this list needs two entries; a bare option would read
  // past its end.
  for (const auto& args : bad) EXPECT_FALSE(Parse(args).error.empty()) << args[0] << " " << args[1];
  const std::string help = ServerHelpText();
  for (const char* option : {"--max-connections", "--peer-connections", "--captcha-codes"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(ServerArgs, HelpNamesEveryOption) {
  EXPECT_TRUE(Parse({"--help"}).help);
  const std::string help = ServerHelpText();
  // Kept by hand, so a new option has to be added here for its help text to be checked. The three
  // limits on connections and codes have their own list in the test above.
  for (const char* option : {"--port", "--bind", "--db", "--captcha", "--seed", "--clock-offset", "--time",
                             "--catalogue-layout", "--version-text", "--update-file", "--update-key", "--update-path",
                             "--add-account", "--accounts-file", "--closed-registration", "--test-control", "--verbose",
                             "--refine-seconds", "--request-timeout", "--workers", "--captcha-rate", "--help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tallowby::server
