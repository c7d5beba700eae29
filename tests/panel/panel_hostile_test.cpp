// SPDX-License-Identifier: GPL-3.0-or-later
// Clients that try to wear the panel out: connections that say nothing or dribble their request,
// bodies too large to take, and more event streams than a session should hold.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panel/fake_accounts.h"
#include "panel/panel_server.h"
#include "panel/raw_connection.h"
#include "panel/web_password.h"
#include "support/json_value.h"

namespace tallowby::panel {
namespace {

using namespace std::chrono_literals;
using testing::FakeAccounts;
using testing::MakeSnapshot;
using testing::RawConnection;

constexpr char kPassword[] = "open sesame";

class PanelHostile : public ::testing::Test {
 protected:
  PanelHostile() {
    accounts_.Add("10001", RunState::kLoggedIn, MakeSnapshot("10001", 1));
    accounts_.Add("10002", RunState::kLoggedIn, MakeSnapshot("10002", 1));
    PanelOptions options;
    options.listen = {"127.0.0.1", 0};
    options.passwordHash = HashWebPassword(kPassword, 1000);
    options.eventPoll = 20ms;
    server_ = std::make_unique<PanelServer>(accounts_, options);
    std::string error;
    EXPECT_TRUE(server_->Start(&error)) << error;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  std::unique_ptr<httplib::Client> Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    client->set_connection_timeout(5s);
    client->set_read_timeout(5s);
    client->set_write_timeout(5s);
    return client;
  }

  struct Session {
    std::string cookie;
    std::string csrf;
  };
  // Logs in; the session's cookie ("tallowby_sid=…") and token, empty when the login failed.
  Session Login() const {
    const auto res = Client()->Post("/api/login", {{"Host", Host()}}, "password=open+sesame",
                                    "application/x-www-form-urlencoded");
    EXPECT_TRUE(res) << "the login got no answer";
    if (!res || res->status != 200) return {};
    const std::string setCookie = res->get_header_value("Set-Cookie");
    const auto json = tallowby::testing::ParseJson(res->body);
    return {setCookie.substr(0, setCookie.find(';')), json ? (*json)["csrf"].String() : ""};
  }

  // The account list as `session` reads it: its status, 0 without an answer.
  int ReadAccounts(const Session& session) const {
    const auto res = Client()->Get("/api/accounts", {{"Host", Host()}, {"Cookie", session.cookie}});
    return res ? res->status : 0;
  }

  std::unique_ptr<RawConnection> OpenEvents(const Session& session) const {
    auto stream = std::make_unique<RawConnection>(server_->Port());
    stream->Send("GET /api/events HTTP/1.1\r\nHost: " + Host() + "\r\nCookie: " + session.cookie +
                 "\r\nAccept: text/event-stream\r\n\r\n");
    return stream;
  }

  FakeAccounts accounts_;
  std::unique_ptr<PanelServer> server_;
};

// More silent connections than the panel has workers, and more clients sending their head a byte
// at a time: none of them holds a worker, so a login and a read are answered at once.
TEST_F(PanelHostile, IdleAndSlowClientsLeaveTheOthersServed) {
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server_->Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 24; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->Port()));
    ASSERT_TRUE(slow.back()->Connected());
  }
  std::atomic<bool> done{false};
  std::thread dribbler([&] {
    const std::string head = "GET /api/accounts HTTP/1.1\r\nHost: " + Host() + "\r\nX-Padding: " + std::string(200, 'x');
    for (std::size_t at = 0; at < head.size() && !done; ++at) {
      for (auto& connection : slow) connection->Send(head.substr(at, 1));
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(50ms);
    }
  });

  std::this_thread::sleep_for(300ms);  // every one of them has reached the panel
  const Session session = Login();
  EXPECT_FALSE(session.csrf.empty()) << "a normal login is answered";
  EXPECT_EQ(ReadAccounts(session), 200) << "and so is a read";
  done = true;
  dribbler.join();
}

TEST_F(PanelHostile, AnOverLargeBodyIsRefusedWith413AndChangesNothing) {
  const Session session = Login();
  ASSERT_FALSE(session.csrf.empty());
  const std::string form = "%E8%87%AA%E7%82%89%E7%82%BC%E5%8D%A1%E9%A1%BA%E5%BA%8F=" + std::string(70 * 1024, '1');
  const auto res = Client()->Post("/api/accounts/10001/orders",
                                  {{"Host", Host()}, {"Cookie", session.cookie}, {"X-CSRF-Token", session.csrf}}, form,
                                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_TRUE(accounts_.Calls().empty()) << "nothing reached the account";
  EXPECT_EQ(ReadAccounts(session), 200) << "the session lives on";
}

// One session's streams are capped below the panel's: the next is refused 429 while another
// session's stream and the plain requests go on. A closed stream gives its place back.
TEST_F(PanelHostile, EventStreamsOfOneSessionBeyondItsShareAreRefused) {
  const Session greedy = Login();
  const Session other = Login();
  ASSERT_FALSE(greedy.cookie.empty());
  ASSERT_FALSE(other.cookie.empty());
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < kEventStreamsPerSession; ++i) {
    streams.push_back(OpenEvents(greedy));
    ASSERT_TRUE(streams.back()->WaitFor(": connected")) << i << ": " << streams.back()->Received();
  }
  const auto refused = OpenEvents(greedy);
  ASSERT_TRUE(refused->WaitFor("\r\n\r\n"));
  EXPECT_EQ(refused->Received().rfind("HTTP/1.1 429", 0), 0u) << refused->Received();
  EXPECT_NE(refused->Received().find("Retry-After: "), std::string::npos) << refused->Received();

  const auto others = OpenEvents(other);
  EXPECT_TRUE(others->WaitFor(": connected")) << others->Received();
  EXPECT_EQ(ReadAccounts(other), 200);
  accounts_.AppendLine("10002", "[12:00:01]still streaming");
  EXPECT_TRUE(others->WaitFor("still streaming")) << others->Received();
  EXPECT_TRUE(streams.front()->WaitFor("still streaming")) << streams.front()->Received();

  streams.pop_back();  // a tab closed
  bool reopened = false;
  for (int attempt = 0; attempt < 50 && !reopened; ++attempt) {
    const auto again = OpenEvents(greedy);
    again->WaitFor("\r\n\r\n");
    reopened = again->Received().rfind("HTTP/1.1 200", 0) == 0;
    if (!reopened) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(reopened) << "the closed stream's place is free again";
}

}  // namespace
}  // namespace tallowby::panel
