// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/notify_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tallowby::notify {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandWords, BlanksSeparateAndDoubleQuotesGroup) {
  struct Case {
    std::string line;
    Words words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"   \t ", {}},
      {"notify-send Tallowby", {"notify-send", "Tallowby"}},
      {"  notify-send\t-u  critical  ", {"notify-send", "-u", "critical"}},
      {"notify-send \"Tallowby 魔卡\" -u critical", {"notify-send", "Tallowby 魔卡", "-u", "critical"}},
      {"\"/opt/my tools/notice\" \"\" x", {"/opt/my tools/notice", "", "x"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      // No shell: what a shell would expand reaches the program as written.
      {"echo $HOME *.ini `id` ;rm", {"echo", "$HOME", "*.ini", "`id`", ";rm"}},
      {"it's fine", {"it's", "fine"}},
  };
  for (const Case& c : cases) {
    Words words{"left over"};
    std::string error;
    EXPECT_TRUE(SplitCommandWords(c.line, words, &error)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
    EXPECT_TRUE(error.empty()) << c.line;
  }
}

TEST(SplitCommandWords, AnUnclosedQuoteIsAnError) {
  for (const std::string line : {"notify-send \"Tallowby", "\"", "a b\"c"}) {
    Words words;
    std::string error;
    EXPECT_FALSE(SplitCommandWords(line, words, &error)) << line;
    EXPECT_TRUE(words.empty()) << line;
    EXPECT_NE(error.find('"'), std::string::npos) << line;
  }
}

TEST(UrlForLog, DropsCredentialsQueryAndFragment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://ntfy.sh/", "https://ntfy.sh/"},
      {"https://gotify.example/message?token=SECRET", "https://gotify.example/message"},
      {"http://user:SECRET@ntfy.lan:8080/x#frag", "http://ntfy.lan:8080/x"},
      {"http://host?x=@y", "http://host"},
      {"http://host/path@with-at", "http://host/path@with-at"},
      {"not a url?SECRET", "not a url"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(UrlForLog(url), shown) << url;
}

TEST(ParseNotifySettings, AcceptsHttpAndHttpsWebhooksOnly) {
  struct Case {
    std::string url;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"https://ntfy.sh/", true},
      {"http://127.0.0.1:8080/message", true},
      {"HTTPS://Gotify.Example/message?token=abc", true},
      {"http://user:pw@ntfy.lan/", true},
      {"ftp://ntfy.sh/", false},
      {"ntfy.sh", false},
      {"file:///etc/passwd", false},
      {"http://", false},
      {"https:///path", false},
      {"http://:80/", false},
      {"http://host/a b", false},
      {"http://host/\r\nX-Injected: 1", false},
      {"http://höst/", false},
  };
  for (const Case& c : cases) {
    std::string error;
    const NotifySettings settings = ParseNotifySettings("", c.url, "topic", "", &error);
    EXPECT_EQ(settings.webhook.empty(), !c.usable) << c.url;
    EXPECT_EQ(error.empty(), c.usable) << c.url << ": " << error;
    if (!c.usable) {
      EXPECT_NE(error.find("webhook="), std::string::npos) << error;
      EXPECT_TRUE(settings.webhookTopic.empty());
    }
  }
}

TEST(ParseNotifySettings, ErrorsNeverShowTheTokenOrAUrlsSecrets) {
  std::string error;
  NotifySettings settings = ParseNotifySettings("", "ftp://user:PASSWORD@host/x?token=QUERYSECRET", "", "", &error);
  EXPECT_TRUE(settings.webhook.empty());
  EXPECT_EQ(error.find("PASSWORD"), std::string::npos) << error;
  EXPECT_EQ(error.find("QUERYSECRET"), std::string::npos) << error;
  EXPECT_NE(error.find("ftp://host/x"), std::string::npos) << error;

  // A token that would break the header line (or add one) turns the webhook off.
  for (const std::string token : {"tk_abc def", "tk_abc\r\nX-Evil: 1", "tk_\x01", "tk_ä"}) {
    error.clear();
    settings = ParseNotifySettings("", "https://ntfy.sh/", "", token, &error);
    EXPECT_TRUE(settings.webhook.empty()) << token;
    EXPECT_TRUE(settings.webhookToken.empty()) << token;
    EXPECT_NE(error.find("webhook-token="), std::string::npos) << error;
    EXPECT_EQ(error.find(token), std::string::npos) << error;
  }
  error.clear();
  settings = ParseNotifySettings("", "https://ntfy.sh/", "", "tk_AbC.123-_~", &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(settings.webhookToken, "tk_AbC.123-_~");
}

TEST(ParseNotifySettings, BadValuesLeaveTheirOwnChannelOffAndSayEachOnALine) {
  std::string error;
  NotifySettings settings = ParseNotifySettings("notify-send \"open", "gopher://x/", "", "", &error);
  EXPECT_FALSE(settings.Any());
  EXPECT_NE(error.find("command="), std::string::npos);
  EXPECT_NE(error.find('\n'), std::string::npos) << "one line per bad value: " << error;

  error.clear();
  settings = ParseNotifySettings("notify-send \"open", "https://ntfy.sh/", "t", "", &error);
  EXPECT_TRUE(settings.command.empty());
  EXPECT_EQ(settings.webhook, "https://ntfy.sh/") << "the webhook does not suffer for the command";
  EXPECT_EQ(error.find('\n'), std::string::npos);

  error.clear();
  settings = ParseNotifySettings("", "", "", "", &error);
  EXPECT_FALSE(settings.Any());
  EXPECT_TRUE(error.empty());
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowby-notify-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(ReadNotifySettings, ReadsSectionNotifyOfTallowbyIni) {
  ScratchDir dir;
  const auto ini = dir.path() / "tallowby.ini";
  std::ofstream(ini, std::ios::binary) << "[hosts]\r\nserver=127.0.0.1:1\r\n"
                                          "[Notify]\r\n"
                                          "command='\"/opt/my tools/notice\" \"魔卡 通知\"'\r\n"
                                          "webhook = https://ntfy.sh/ \r\n"
                                          "webhook-topic=tallowby-mine\r\n"
                                          "webhook-token=\"tk_secret\"\r\n";
  std::string error;
  const NotifySettings settings = ReadNotifySettings(ini, &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(settings.command, (Words{"/opt/my tools/notice", "魔卡 通知"}));
  EXPECT_EQ(settings.webhook, "https://ntfy.sh/");
  EXPECT_EQ(settings.webhookTopic, "tallowby-mine");
  EXPECT_EQ(settings.webhookToken, "tk_secret");

  std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[notify]\ncommand=\"a\nwebhook=mailto:me\n";
  const NotifySettings bad = ReadNotifySettings(ini, &error);
  EXPECT_FALSE(bad.Any());
  ASSERT_NE(error.find('\n'), std::string::npos);
  EXPECT_EQ(error.find(ini.string() + ": [notify] command="), 0u) << error;
  EXPECT_NE(error.find("\n" + ini.string() + ": [notify] webhook="), std::string::npos) << error;

  EXPECT_FALSE(ReadNotifySettings(dir.path() / "missing.ini", &error).Any());
}

}  // namespace
}  // namespace tallowby::notify
