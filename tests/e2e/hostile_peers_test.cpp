// SPDX-License-Identifier: GPL-3.0-or-later
// The client's start against hosts that attack it, one role at a time, with the real game service
// behind every other role: trickling and endless answers, terminal escapes in the version text,
// bad avatars, and a user.dll that cannot take the account. Every start ends in bounded time and
// says what it could not do.

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/account_store.h"
#include "runtime/diagnostics.h"
#include "runtime/pending_events.h"
#include "server/images.h"
#include "support/client_fixture.h"
#include "transport/raw_http_server.h"

namespace tallowby::e2e {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;
using text::Gb;
using transport::testing::HttpAnswer;
using transport::testing::RawConnection;
using transport::testing::RawHttpServer;
using Clock = std::chrono::steady_clock;

// Sends `piece` again and again (pausing between) until the client goes away, for 20 s at most.
void SendForever(RawConnection& connection, const std::string& piece, std::chrono::milliseconds pause) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end) {
    if (::send(connection.fd(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

class HostilePeers : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    savedLimits_ = transport::CurrentTransportLimits();
    runtime::SetDiagnosticSink([this](const std::string& line) { lines_.push_back(line); });
    runtime::SetPendingEventsHook([this] { ++eventTurns_; });
  }
  void TearDown() override {
    runtime::SetPendingEventsHook({});
    runtime::SetDiagnosticSink({});
    transport::SetTransportLimits(savedLimits_);
    ClientFixture::TearDown();
  }

  // Points one role of the hosts at `server`, leaving the others on the game service.
  void Route(std::string transport::HostConfig::*role, const RawHttpServer& server) {
    transport::HostConfig hosts = transport::HostConfigForServer(HostPort());
    hosts.*role = "127.0.0.1:" + std::to_string(server.port());
    transport::SetHosts(hosts);
  }

  void RouteAllToService() { transport::SetHosts(transport::HostConfigForServer(HostPort())); }

  std::vector<std::string> LinesWith(const std::string& part) const {
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  std::size_t MessagesWith(const std::string& utf8) const {
    std::size_t n = 0;
    for (const auto& message : messages_) n += message.text.find(Gb(utf8)) != std::string::npos;
    return n;
  }

  transport::TransportLimits savedLimits_;
  std::vector<std::string> lines_;
  int eventTurns_ = 0;
};

// 4 bytes every 2 s held the captcha, the login and start-up for as long as the server liked.
// With a total limit of one second each request gives up, the login fails as with no answer, and
// the window's events ran all along.
TEST_F(HostilePeers, ATricklingLoginHostCannotHoldTheStart) {
  transport::TransportLimits limits = transport::CurrentTransportLimits();
  limits.ordinary.total = std::chrono::seconds(1);
  transport::SetTransportLimits(limits);
  RawHttpServer trickle([](RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    SendForever(c, "abcd", std::chrono::milliseconds(200));
  });
  Route(&transport::HostConfig::login, trickle);
  loginScript = TypeLogin("10001", "secret", kCode);

  const auto start = Clock::now();
  EXPECT_FALSE(NewClient().RunCreationSequence());
  const auto took = Clock::now() - start;

  RecordProperty("start_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  RecordProperty("event_turns", std::to_string(eventTurns_));
  // Captcha, login, captcha again: three requests of one second each.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(MessagesWith("登陆失败，请检查是否输入正确！"), 1u);
  EXPECT_EQ(LinesWith("took longer than 1000 ms").size(), 3u);
  EXPECT_GT(eventTurns_, 300) << "the window's events ran while the requests waited";
}

TEST_F(HostilePeers, AnEndlessVersionAnswerIsDroppedAndTheStartGoesOn) {
  RawHttpServer endless([](RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    SendForever(c, std::string(256 * 1024, 'v'), std::chrono::milliseconds(0));
  });
  Route(&transport::HostConfig::update, endless);
  loginScript = TypeLogin("10001", "secret", kCode);
  app::Client& client = NewClient();
  EXPECT_TRUE(client.RunCreationSequence());
  EXPECT_EQ(client.OfferedVersion(), "");
  EXPECT_EQ(LinesWith("/up.php was longer than").size(), 1u);
  for (const auto& line : lines_) EXPECT_LE(line.size(), runtime::kDiagnosticLineBytes);
}

// A version text that set the terminal's title and cleared it.
TEST_F(HostilePeers, TerminalEscapesInTheVersionTextReachTheLogEscaped) {
  const std::string version = "\x1b]0;pwned\x07\x1b[2J\x1b[H\r\nforged line" + std::string(100000, 'x');
  RawHttpServer hostile(RawHttpServer::Answer(HttpAnswer(version)));
  Route(&transport::HostConfig::update, hostile);
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(NewClient().RunCreationSequence());

  const auto offers = LinesWith("the update host offers");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].find_first_of("\x1b\x07\r\n"), std::string::npos) << offers[0];
  EXPECT_NE(offers[0].find("\"\\x1B]0;pwned\\x07\\x1B[2J\\x1B[H\\r\\nforged line"), std::string::npos) << offers[0];
  EXPECT_NE(offers[0].find("more bytes)"), std::string::npos) << "only an excerpt is quoted";
  EXPECT_LT(offers[0].size(), 400u);
}

// Bad avatar answers are neither stored nor shown; the next start fetches again and keeps a good one.
TEST_F(HostilePeers, ABadAvatarIsNotKeptAndIsFetchedAgainAtTheNextStart) {
  const std::string gif = server::AvatarGif(10001);
  const struct {
    const char* name;
    RawHttpServer::Script script;
  } cases[] = {
      {"a closed connection", [](RawConnection& c) { c.Close(); }},
      {"an empty answer", RawHttpServer::Answer(HttpAnswer(""))},
      {"a picture cut off", [&](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(gif.size()) + "\r\n\r\n" +
                gif.substr(0, gif.size() / 2));
         c.Close();
       }},
      {"2 MB of junk", RawHttpServer::Answer(HttpAnswer("GIF89a" + std::string(2 << 20, 'j') + ";"))},
      {"an error page", RawHttpServer::Answer(HttpAnswer("<html>404</html>", "404 Not Found"))},
  };
  const auto avatar = dir_.Path() / "10001" / "10001.gif";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer hostile(c.script);
    Route(&transport::HostConfig::avatar, hostile);
    loginScript = TypeLogin("10001", "secret", kCode);
    app::Client& client = NewClient();
    ASSERT_TRUE(client.RunCreationSequence());
    EXPECT_FALSE(std::filesystem::exists(avatar));
    EXPECT_EQ(client.Window().info.avatar.Picture(), "");
    const std::string log = client.Window().info.activityLog.Text();
    EXPECT_NE(log.find(Gb("[信息]没有收到头像图片，下次启动时再取。\r\n")), std::string::npos);
  }

  // An empty file left by an older version counts as missing too.
  WriteBytes(avatar, "");
  RouteAllToService();
  app::Client& client = NewClient();
  ASSERT_TRUE(client.RunCreationSequence());
  EXPECT_EQ(ReadBytes(avatar), gif);
  EXPECT_EQ(client.Window().info.avatar.Picture(), gif);
  EXPECT_EQ(dir_.Entries(dir_.Path() / "10001"), (std::vector<std::string>{"10001.gif", "config.ini"}))
      << "written through a temporary file that is gone";
}

// 保存帐号 ticked with a user.dll that cannot take the account: the login goes on, and one
// message says why; a file that holds data is left as it was, an empty one is made afresh.
TEST_F(HostilePeers, AnAccountThatCannotBeSavedIsToldOnce) {
  const auto store = dir_.Path() / "user.dll";
  const std::string random = "\x01\x02 not a database " + std::string(3000, '\xee');
  const struct {
    const char* name;
    std::function<void()> make;
    const char* reason;  // empty: the save works
  } cases[] = {
      {"random bytes", [&] { WriteBytes(store, random); }, "user.dll已损坏，或者是用另一个密码加密的（文件原样保留）。"},
      {"another password",
       [&] {
         const app::AccountStore other(dir_.Path(), "not-wuxo");
         ASSERT_TRUE(other.EnsureStore());
         ASSERT_EQ(other.SaveAccount("1", "x"), app::AccountStore::SaveResult::Added);
       },
       "user.dll已损坏，或者是用另一个密码加密的（文件原样保留）。"},
      {"a folder", [&] { std::filesystem::create_directory(store); }, "user.dll是一个文件夹。"},
      {"an empty file", [&] { WriteBytes(store, ""); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(store);
    c.make();
    const bool folder = std::filesystem::is_directory(store);
    const std::string before = folder ? "" : ReadBytes(store);
    messages_.clear();
    loginScript = TypeLogin("10001", "secret", kCode, /*save=*/true);

    ASSERT_TRUE(NewClient().RunCreationSequence());

    if (*c.reason == '\0') {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].text, Gb("添加用户成功"));
      EXPECT_EQ(app::AccountStore(dir_.Path(), std::string(app::kDefaultStorePassword)).FindPassword("10001"), "secret");
      continue;
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, Gb("帐号没有保存：") + Gb(c.reason));
    EXPECT_EQ(messages_[0].title, Gb("提示"));
    EXPECT_EQ(std::filesystem::is_directory(store), folder);
    if (!folder) {
      EXPECT_EQ(ReadBytes(store), before);
    }
  }
}

TEST_F(HostilePeers, TemporariesOfKilledRunsAreRemovedAtStart) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  std::filesystem::create_directory(dir_.Path() / "10001");
  WriteBytes(dir_.Path() / ("user.dll.tmp-" + dead), "half a store");
  WriteBytes(dir_.Path() / "10001" / (".config.ini.tmp-" + dead + "-0"), "[10001]\r\nhalf");
  WriteBytes(dir_.Path() / "10001" / (".10001.gif.tmp-" + dead + "-2"), "GIF8");

  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(NewClient().RunCreationSequence());
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"10001", "user.dll"}));
  EXPECT_EQ(dir_.Entries(dir_.Path() / "10001"), (std::vector<std::string>{"10001.gif", "config.ini"}));
}

}  // namespace
}  // namespace tallowby::e2e
