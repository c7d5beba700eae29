// SPDX-License-Identifier: GPL-3.0-or-later
// The channels against a webhook receiver on a loopback port and a script in a scratch folder.
#include "notify/notifier.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/notices.h"
#include "support/json_value.h"
#include "support/local_http_server.h"
#include "text/encoding.h"

namespace tallowby::notify {
namespace {

using namespace std::chrono_literals;
using testing::JsonValue;
using testing::ParseJson;

// Conditions are waited for, never times: a slow machine only makes the test slower.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A webhook receiver: answers with `status` (set per request by the test), or holds the request
// while `hold` is set.
class Receiver {
 public:
  Receiver()
      : server_([this](httplib::Server& server) {
          server.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response);
          });
        }) {}
  ~Receiver() { Release(); }

  std::string Url() const { return server_.Url("/"); }

  struct Request {
    std::string body;
    std::string contentType;
    std::string authorization;
  };

  std::vector<Request> Requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t Count() {
    const std::lock_guard lock(mutex_);
    return requests_.size();
  }
  void SetStatus(std::function<int(const JsonValue&)> status) {
    const std::lock_guard lock(mutex_);
    status_ = std::move(status);
  }
  void Hold() {
    const std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      hold_ = false;
    }
    released_.notify_all();
  }

 private:
  void Answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    requests_.push_back({request.body, request.get_header_value("Content-Type"),
                         request.get_header_value("Authorization")});
    released_.wait(lock, [this] { return !hold_; });
    const std::optional<JsonValue> json = ParseJson(request.body);
    response.status = status_ ? status_(json ? *json : JsonValue{}) : 200;
    response.set_content(response.status == 200 ? "{\"id\":\"x\"}" : "{\"error\":\"refused on purpose\"}",
                         "application/json");
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Request> requests_;
  std::function<int(const JsonValue&)> status_;
  bool hold_ = false;
  transport::testing::LocalHttpServer server_;  // last: it goes first, while the rest still stands
};

// A scratch folder with scripts in it; the scripts are the programs run, not shell lines.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowby-notifier-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path Script(const std::string& name, const std::string& body) const {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
};

// The lines the Notifier reported, as (account, line).
class Reports {
 public:
  Notifier::Report Sink() {
    return [this](const std::string& account, const std::string& line) {
      const std::lock_guard lock(mutex_);
      lines_.emplace_back(account, line);
    };
  }
  std::vector<std::pair<std::string, std::string>> All() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t CountWith(const std::string& part) {
    std::size_t count = 0;
    for (const auto& [account, line] : All()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

OutgoingNotice NoticeOf(gamedata::NoticeCause cause, std::string account = "10001") {
  OutgoingNotice notice;
  notice.account = std::move(account);
  notice.cause = gamedata::Notices::Key(cause);
  notice.title = text::Gb18030ToUtf8(gamedata::Notices::Title(cause));
  notice.text = text::Gb18030ToUtf8(gamedata::Notices::Text(cause));
  notice.time = std::chrono::system_clock::now();
  return notice;
}

NotifierTimings Quick() {
  NotifierTimings timings;
  timings.retryDelays = {1ms, 1ms, 1ms, 1ms, 1ms};
  timings.stopLimit = 200ms;
  return timings;
}

// Appends its arguments, its standard input's target and the notice's environment to a file.
constexpr char kRecordingScript[] =
    "printf '%s|%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$(readlink /proc/self/fd/0)\" \"$TALLOWBY_ACCOUNT\" "
    "\"$TALLOWBY_CAUSE\" \"$TALLOWBY_TITLE\" \"$TALLOWBY_TEXT\" \"$TALLOWBY_TIME\" \"$TALLOWBY_LINK\" >> \"$0.out\"\n";

TEST(Notifier, EachCauseArrivesOnceOnBothChannelsWithItsFields) {
  Receiver receiver;
  Scratch scratch;
  const auto script = scratch.Script("record", kRecordingScript);
  Reports reports;
  NotifySettings settings;
  settings.command = {script.string(), "one arg", "$HOME"};
  settings.webhook = receiver.Url();
  settings.webhookTopic = "tallowby-test";
  settings.webhookToken = "tk_test";
  std::vector<OutgoingNotice> sent;
  {
    Notifier notifier(settings, reports.Sink(), Quick());
    for (std::size_t i = 0; i < gamedata::kNoticeCauseCount; ++i) {
      sent.push_back(NoticeOf(static_cast<gamedata::NoticeCause>(i)));
      sent.back().link = i == 0 ? "http://127.0.0.1:9/panel" : "";
      notifier.Send(sent.back());
    }
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == sent.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return Lines(ReadFile(scratch / "record.out")).size() == sent.size(); }));
  }
  EXPECT_TRUE(reports.All().empty()) << reports.All().front().second;

  const std::vector<Receiver::Request> requests = receiver.Requests();
  ASSERT_EQ(requests.size(), sent.size());
  const std::vector<std::string> lines = Lines(ReadFile(scratch / "record.out"));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const OutgoingNotice& notice = sent[i];
    const Receiver::Request& request = requests[i];
    EXPECT_EQ(request.contentType, "application/json");
    EXPECT_EQ(request.authorization, "Bearer tk_test");
    const std::optional<JsonValue> body = ParseJson(request.body);
    ASSERT_TRUE(body) << request.body;
    EXPECT_EQ((*body)["cause"].String(), notice.cause);
    EXPECT_EQ((*body)["account"].String(), "10001");
    EXPECT_EQ((*body)["title"].String(), notice.title);
    EXPECT_EQ((*body)["message"].String(), notice.text);
    EXPECT_EQ((*body)["topic"].String(), "tallowby-test");
    EXPECT_EQ((*body)["time"].String(), IsoLocalTime(notice.time));
    EXPECT_EQ((*body).Has("link"), !notice.link.empty());

    EXPECT_EQ(lines[i], "one arg|$HOME|/dev/null|10001|" + notice.cause + "|" + notice.title + "|" + notice.text +
                            "|" + IsoLocalTime(notice.time) + "|" + notice.link);
  }
}

TEST(Notifier, AReceiverThatAnswers500IsRetriedThenReportedOnceUntilItDeliversAgain) {
  Receiver receiver;
  receiver.SetStatus([](const JsonValue&) { return 500; });
  Reports reports;
  NotifySettings settings;
  settings.webhook = receiver.Url() + "?token=QUERYSECRET";
  settings.webhookToken = "tk_TOKENSECRET";
  Notifier notifier(settings, reports.Sink(), Quick());
  const OutgoingNotice full = NoticeOf(gamedata::NoticeCause::kExchangeBoxFull);

  notifier.Send(full);
  ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 1; }));
  EXPECT_EQ(receiver.Count(), 6u) << "the first try and five more";
  const auto [account, line] = reports.All().front();
  EXPECT_EQ(account, "10001");
  EXPECT_EQ(line.find("[通知]发送失败（webhook）：" + full.title + "："), 0u) << line;
  EXPECT_NE(line.find("HTTP 500"), std::string::npos) << line;
  EXPECT_NE(line.find("refused on purpose"), std::string::npos) << "the receiver's reason: " << line;
  EXPECT_NE(line.find("已放弃"), std::string::npos) << line;

  // The same cause failing again says nothing new; another cause or account is told.
  notifier.Send(full);
  notifier.Send(NoticeOf(gamedata::NoticeCause::kExchangeBoxFull, "10002"));
  ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 18; }));
  EXPECT_EQ(reports.All().back().first, "10002");

  // Once delivered, the next failure of that cause is news again.
  receiver.SetStatus([](const JsonValue&) { return 200; });
  notifier.Send(full);
  ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 19; }));
  receiver.SetStatus([](const JsonValue&) { return 500; });
  notifier.Send(full);
  ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 3; }));
  EXPECT_EQ(reports.All().back().first, "10001");
  for (const auto& [who, text] : reports.All()) {
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  }
}

TEST(Notifier, ANoticeWaitingForItsNextTryDoesNotHoldBackANewerOne) {
  Receiver receiver;
  const std::string refused = gamedata::Notices::Key(gamedata::NoticeCause::kLoginExpired);
  receiver.SetStatus([refused](const JsonValue& body) { return body["cause"].String() == refused ? 503 : 200; });
  Reports reports;
  NotifySettings settings;
  settings.webhook = receiver.Url();
  NotifierTimings timings = Quick();
  timings.retryDelays = {1h};
  {
    Notifier notifier(settings, reports.Sink(), timings);
    notifier.Send(NoticeOf(gamedata::NoticeCause::kLoginExpired));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 1; }));
    notifier.Send(NoticeOf(gamedata::NoticeCause::kStealRefused));
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 2; }));
    EXPECT_TRUE(reports.All().empty());
  }
  // The one still waiting when the Notifier went is told as not sent.
  ASSERT_EQ(reports.All().size(), 1u);
  const std::string line = reports.All().front().second;
  EXPECT_NE(line.find("[通知]发送失败（webhook）：程序结束时还有1条通知没有发出"), std::string::npos) << line;
  EXPECT_NE(line.find(text::Gb18030ToUtf8(gamedata::Notices::Title(gamedata::NoticeCause::kLoginExpired))),
            std::string::npos)
      << line;
}

TEST(Notifier, AHangingReceiverDelaysNeitherSendNorTheCommand) {
  Receiver receiver;
  receiver.Hold();
  Scratch scratch;
  const auto script = scratch.Script("record", kRecordingScript);
  Reports reports;
  NotifySettings settings;
  settings.command = {script.string()};
  settings.webhook = receiver.Url();
  NotifierTimings timings = Quick();
  timings.totalTimeout = 1h;
  {
    Notifier notifier(settings, reports.Sink(), timings);
    for (std::size_t i = 0; i < gamedata::kNoticeCauseCount; ++i) {
      notifier.Send(NoticeOf(static_cast<gamedata::NoticeCause>(i)));
    }
    ASSERT_TRUE(WaitUntil([&] { return Lines(ReadFile(scratch / "record.out")).size() == gamedata::kNoticeCauseCount; }));
    EXPECT_EQ(receiver.Count(), 1u) << "the receiver still holds the first request";
  }
  // The Notifier ended the held request; none of them was sent.
  EXPECT_EQ(reports.All().size(), 1u);
  EXPECT_EQ(reports.CountWith("（webhook）：程序结束时还有" + std::to_string(gamedata::kNoticeCauseCount) + "条通知没有发出"),
            1u)
      << reports.All().front().second;
}

TEST(Notifier, AReceiverThatDoesNotAnswerInTimeIsAFailure) {
  Receiver receiver;
  receiver.Hold();
  Reports reports;
  NotifySettings settings;
  settings.webhook = receiver.Url();
  NotifierTimings timings = Quick();
  timings.totalTimeout = 100ms;
  timings.retryDelays = {};
  Notifier notifier(settings, reports.Sink(), timings);
  notifier.Send(NoticeOf(gamedata::NoticeCause::kCollectRefused));
  ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 1; }));
  EXPECT_NE(reports.All().front().second.find("秒内没有回答"), std::string::npos) << reports.All().front().second;
}

TEST(Notifier, CommandFailuresAreReportedOncePerCause) {
  Scratch scratch;
  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a missing program", {(scratch / "missing").string()}, "无法启动"},
      {"a missing program on PATH", {"tallowby-no-such-program"}, "无法启动“tallowby-no-such-program”"},
      {"a non-zero exit", {scratch.Script("exit3", "exit 3\n").string()}, "退出码 3"},
      {"a signal", {scratch.Script("signal", "kill -TERM $$\n").string()}, "被信号 15 结束"},
  };
  for (const Case& c : cases) {
    Reports reports;
    NotifySettings settings;
    settings.command = c.command;
    Notifier notifier(settings, reports.Sink(), Quick());
    const OutgoingNotice notice = NoticeOf(gamedata::NoticeCause::kRetryGaveUp);
    notifier.Send(notice);
    notifier.Send(notice);
    notifier.Send(NoticeOf(gamedata::NoticeCause::kLoginExpired));
    ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 2; })) << c.name;
    // Give a wrong third line time to show up: the channel works its queue in order.
    notifier.Send(NoticeOf(gamedata::NoticeCause::kLoginExpired, "10002"));
    ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 3; })) << c.name;
    const auto all = reports.All();
    EXPECT_EQ(all[0].second.find("[通知]发送失败（command）：" + notice.title + "："), 0u) << all[0].second;
    EXPECT_NE(all[0].second.find(c.says), std::string::npos) << c.name << ": " << all[0].second;
    EXPECT_EQ(all[2].first, "10002");
  }
}

TEST(Notifier, ACommandThatHangsIsKilledWithWhatItStarted) {
  Scratch scratch;
  const auto script = scratch.Script("hang", "sleep 600 &\necho $! > \"$0.pid\"\nwait\n");
  Reports reports;
  NotifySettings settings;
  settings.command = {script.string()};
  NotifierTimings timings = Quick();
  timings.commandLimit = 300ms;
  Notifier notifier(settings, reports.Sink(), timings);
  notifier.Send(NoticeOf(gamedata::NoticeCause::kStealRefused));
  ASSERT_TRUE(WaitUntil([&] { return reports.All().size() == 1; }));
  EXPECT_NE(reports.All().front().second.find("没有结束，已终止"), std::string::npos) << reports.All().front().second;
  const std::string pid = ReadFile(scratch / "hang.pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(WaitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; })) << "the script's sleep still runs";
}

TEST(Notifier, AFullQueueDropsTheOldestAndSaysSoOnce) {
  Receiver receiver;
  receiver.Hold();
  Reports reports;
  NotifySettings settings;
  settings.webhook = receiver.Url();
  NotifierTimings timings = Quick();
  timings.queueLimit = 2;
  timings.totalTimeout = 1h;
  Notifier notifier(settings, reports.Sink(), timings);
  const auto numbered = [](int n) {
    OutgoingNotice notice = NoticeOf(gamedata::NoticeCause::kCollectRefused);
    notice.title = "notice " + std::to_string(n);
    return notice;
  };
  notifier.Send(numbered(1));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 1; }));
  for (int n = 2; n <= 5; ++n) notifier.Send(numbered(n));
  ASSERT_EQ(reports.All().size(), 1u);
  EXPECT_NE(reports.All().front().second.find("丢弃了最早的：notice 2"), std::string::npos)
      << reports.All().front().second;
  receiver.Release();
  ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == 3; }));
  std::vector<std::string> titles;
  for (const auto& request : receiver.Requests()) titles.push_back((*ParseJson(request.body))["title"].String());
  EXPECT_EQ(titles, (std::vector<std::string>{"notice 1", "notice 4", "notice 5"}));
}

}  // namespace
}  // namespace tallowby::notify
