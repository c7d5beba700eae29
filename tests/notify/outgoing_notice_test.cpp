// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/outgoing_notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "notify/notifier.h"
#include "support/json_value.h"

namespace tallowby::notify {
namespace {

using testing::JsonValue;
using testing::ParseJson;

// U+FFFD in UTF-8. The cases below expect one of these for each undecodable byte, not one for a
// whole broken sequence.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Fills each field except the link, so a test that wants a link sets it itself. The fixed account,
// cause, title and time let the tests compare exact values.
OutgoingNotice Notice(std::string text) {
  OutgoingNotice notice;
  notice.account = "10001";
  notice.cause = "exchangeBoxFull";
  notice.title = "换卡箱满了";
  notice.text = std::move(text);
  notice.time = std::chrono::system_clock::from_time_t(1'797'295'641);  // 2026-12-15 00:47:21 UTC
  return notice;
}

// With the default empty topic the body must carry no topic field at all.
NotifySettings Receiver(std::string topic = {}) {
  NotifySettings settings;
  settings.webhook = "https://ntfy.sh/";
  settings.webhookTopic = std::move(topic);
  return settings;
}

// The body as a JSON tree; fails the test when it is no valid JSON or too long.
JsonValue Parsed(const std::string& body) {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. After a parse failure the caller therefore goes on with
  // an empty value.
  EXPECT_LT(body.size(), kWebhookBodyLimit);
  std::string error;
  const std::optional<JsonValue> value = ParseJson(body, &error);
  EXPECT_TRUE(value && value->IsObject()) << error << "\n" << body;
  return value ? *value : JsonValue{};
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied before setenv, which may invalidate the pointer getenv returned. A TZ that is unset
    // leaves old_ without a value, which differs from a TZ set to an empty string.
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library caches the zone, so a changed TZ needs tzset to take effect reliably.
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(WebhookBody, CarriesTheNoticeAndWhatNtfyAndGotifyRead) {
  // POSIX zone strings count hours west of UTC as positive, so CST-8 is eight hours east: 00:47:21
  // UTC becomes 08:47:21+08:00.
  TimeZone zone("CST-8");
  OutgoingNotice notice = Notice("换卡箱满了，不能再炼卡、偷炉或买卡。请整理换卡箱。");
  notice.link = "http://192.168.1.20:8080/account/10001";
  const JsonValue body = Parsed(WebhookBody(notice, Receiver("tallowby-mine")));
  EXPECT_EQ(body["account"].String(), "10001");
  EXPECT_EQ(body["cause"].String(), "exchangeBoxFull");
  EXPECT_EQ(body["title"].String(), "换卡箱满了");
  EXPECT_EQ(body["text"].String(), notice.text);
  EXPECT_EQ(body["time"].String(), "2026-12-15T08:47:21+08:00");
  EXPECT_EQ(body["link"].String(), notice.link);
  // ntfy: topic, message, click, priority 1..5, tags; Gotify: message, title, priority, click extra.
  EXPECT_EQ(body["message"].String(), notice.text);
  EXPECT_EQ(body["topic"].String(), "tallowby-mine");
  EXPECT_EQ(body["click"].String(), notice.link);
  ASSERT_TRUE(body["priority"].IsInt());
  EXPECT_GE(body["priority"].Int(), 1);
  EXPECT_LE(body["priority"].Int(), 5);
  EXPECT_EQ(body["tags"][std::size_t{0}].String(), "warning");
  EXPECT_EQ(body["extras"]["client::notification"]["click"]["url"].String(), notice.link);
}

TEST(WebhookBody, LeavesOutTheTopicAndTheLinkWhenThereAreNone) {
  const JsonValue body = Parsed(WebhookBody(Notice("x"), Receiver()));
  // The keys must be absent, not present with empty values.
  for (const char* field : {"topic", "link", "click", "extras"}) EXPECT_FALSE(body.Has(field)) << field;
  EXPECT_TRUE(body.Has("message"));
}

TEST(WebhookBody, HostileTextsStayValidBoundedJson) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // empty: only checked to be a valid, bounded prefix
  };
  // 3000 characters of three bytes each make 9000 bytes, so a cut at an arbitrary byte could split
  // a character.
  const std::string longChinese = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "炼";
    return text;
  }();
  const std::vector<Case> cases = {
      {"quotes and backslashes", "say \"hi\" \\ or \\\"", "say \"hi\" \\ or \\\""},
      {"control bytes", std::string("a\x01\x1f\n\r\t\x7f", 7) + "b", std::string("a\x01\x1f\n\r\t\x7f", 7) + "b"},
      {"a NUL byte", std::string("a\0b", 3), "ab"},
      {"a lone byte above ASCII", "a\xFFz", std::string("a") + kReplacement + "z"},
      {"a cut-off character", "a\xE4\xB8", std::string("a") + kReplacement + kReplacement},
      {"an overlong slash", "\xC0\xAF", std::string(kReplacement) + kReplacement},
      {"a surrogate", "\xED\xA0\x80", std::string(kReplacement) + kReplacement + kReplacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::string(kReplacement) + kReplacement + kReplacement + kReplacement},
      {"four-byte emoji", "\xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89"},
      {"a long Chinese text", longChinese, ""},
      {"a long text of control bytes", std::string(5000, '\x01'), ""},
      {"a long text of quotes", std::string(5000, '"'), ""},
  };
  for (const Case& c : cases) {
    const std::string body = WebhookBody(Notice(c.text), Receiver("t"));
    const JsonValue parsed = Parsed(body);
    const std::string& text = parsed["text"].String();
    // Both copies of the text must be cut at the same place.
    EXPECT_EQ(parsed["message"].String(), text) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(text, c.expected) << c.name;
      continue;
    }
    // Cut at a character, marked with an ellipsis, and not shorter than it needs to be.
    const std::string ellipsis = "\xE2\x80\xA6";
    // Stops here on a shorter text, since the subtractions below would wrap around.
    ASSERT_GT(text.size(), ellipsis.size()) << c.name;
    EXPECT_EQ(text.substr(text.size() - ellipsis.size()), ellipsis) << c.name;
    const std::string kept = text.substr(0, text.size() - ellipsis.size());
    EXPECT_EQ(c.text.substr(0, kept.size()), kept) << c.name;
    // With Parsed's check, this puts the body size within 64 bytes below the limit.
    EXPECT_GT(body.size(), kWebhookBodyLimit - 64) << c.name << ": cut far more than needed";
  }
}

TEST(WebhookBody, LongShortFieldsAreBoundedAndALongLinkIsLeftOut) {
  OutgoingNotice notice = Notice(std::string(2000, 'x'));
  notice.account = std::string(1000, '\x02');
  notice.title = std::string(1000, '"');
  notice.cause = std::string(1000, 'c');
  notice.link = "http://panel/" + std::string(2000, 'l');
  const JsonValue body = Parsed(WebhookBody(notice, Receiver(std::string(1000, '\\'))));
  EXPECT_FALSE(body.Has("link"));
  EXPECT_FALSE(body.Has("click"));
  EXPECT_FALSE(body["text"].String().empty()) << "the text keeps its room";
  EXPECT_FALSE(body["title"].String().empty());
}

TEST(IsoLocalTime, WritesTheLocalOffset) {
  const auto time = std::chrono::system_clock::from_time_t(1'797'295'641);
  {
    // Each zone lives in its own block, so its destructor restores TZ before the next one is set.
    // UTC is written as +00:00, not Z.
    TimeZone zone("UTC0");
    EXPECT_EQ(IsoLocalTime(time), "2026-12-15T00:47:21+00:00");
  }
  {
    // Three and a half hours west: 00:47:21 goes back to 21:17:21 on the day before.
    TimeZone zone("NST+3:30");
    EXPECT_EQ(IsoLocalTime(time), "2026-12-14T21:17:21-03:30");
  }
}

TEST(CommandEnvironment, NamesEveryFieldAndDropsWhatAnEnvironmentCannotHold) {
  // The length 19 takes in the NUL at index 15 and the "two" behind it.
  OutgoingNotice notice = Notice(std::string("line one\nline \xFF\0two", 19));
  notice.link = "http://panel/";
  const Environment environment = CommandEnvironment(notice);
  std::vector<std::string> names;
  for (const auto& [name, value] : environment) {
    names.push_back(name);
    EXPECT_EQ(value.find('\0'), std::string::npos) << name;
  }
  // The order is compared too, and the indexes 3 (text) and 5 (link) below depend on it. The
  // newline in the text is kept, the lone 0xFF replaced and the NUL removed.
  EXPECT_EQ(names, (std::vector<std::string>{"TALLOWBY_ACCOUNT", "TALLOWBY_CAUSE", "TALLOWBY_TITLE", "TALLOWBY_TEXT",
                                             "TALLOWBY_TIME", "TALLOWBY_LINK"}));
  EXPECT_EQ(environment[3].second, std::string("line one\nline ") + kReplacement + "two");
  EXPECT_EQ(environment[5].second, "http://panel/");
}

}  // namespace
}  // namespace tallowby::notify
