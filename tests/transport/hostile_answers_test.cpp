// SPDX-License-Identifier: GPL-3.0-or-later
// The transport against servers that attack it: answers that never end, trickle, or declare
// gigabytes. Every exchange ends within its limits, the window's events keep running meanwhile,
// the client's memory stays bounded, and what was dropped is said in one escaped line.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/diagnostics.h"
#include "runtime/pending_events.h"
#include "transport/http_client.h"
#include "transport/raw_http_server.h"

namespace tallowby::transport {
namespace {

using testing::HttpAnswer;
using testing::RawConnection;
using testing::RawHttpServer;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1u << 20;
// How long a hostile script goes on at most, so a client that does not give up fails the test
// instead of hanging it.
constexpr auto kScriptCap = std::chrono::seconds(20);

// Sends `piece` again and again until the client goes away.
void SendForever(RawConnection& connection, const std::string& piece,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  const auto end = Clock::now() + kScriptCap;
  while (Clock::now() < end) {
    if (::send(connection.fd(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

// Resident memory of this process in bytes.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class HostileAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentTransportLimits();
    runtime::SetDiagnosticSink([this](const std::string& line) { lines_.push_back(line); });
    runtime::SetPendingEventsHook([this] { ++eventTurns_; });
  }
  void TearDown() override {
    SetTransportLimits(saved_);
    runtime::SetDiagnosticSink({});
    runtime::SetPendingEventsHook({});
  }

  // Limits short enough for a test: a second in all, 1 MiB for an ordinary answer.
  static TransportLimits Short() {
    TransportLimits limits;
    limits.stall = std::chrono::seconds(1);
    limits.ordinary = {kMiB, std::chrono::milliseconds(1000)};
    limits.catalogue = {4 * kMiB, std::chrono::milliseconds(3000)};
    return limits;
  }

  TransportLimits saved_;
  std::vector<std::string> lines_;
  int eventTurns_ = 0;
};

TEST_F(HostileAnswers, AnAnswerPastItsByteLimitIsDroppedWithOneLine) {
  // Below curl's own bound on a head, so that the endless head meets this limit first.
  TransportLimits limits = Short();
  limits.ordinary.maxAnswerBytes = 256 * 1024;
  SetTransportLimits(limits);
  const std::string block(64 * 1024, 'x');
  const struct {
    const char* name;
    RawHttpServer::Script script;
  } cases[] = {
      {"a body that never ends",
       [&](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
         SendForever(c, block);
       }},
      {"chunks that never end",
       [&](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         SendForever(c, "10000\r\n" + block + "\r\n");
       }},
      {"a declared length of 50 GB", [](RawConnection& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 50000000000\r\n\r\nxx"); }},
      {"header lines that never end",
       [](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\n");
         SendForever(c, "X-Filler: " + std::string(1000, 'h') + "\r\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    RawHttpServer server(c.script);
    EXPECT_EQ(Request(server.Url("/up.php"), "GET", "", ""), "");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("/up.php was longer than 262144 bytes; it was dropped"), std::string::npos) << lines_[0];
  }
}

// The attack that grew the client to 2 GB: an endless answer at loopback speed, with the real
// limits. The resident size is sampled while the answer arrives, from the pending-events hook,
// which also shows that the window's events kept running throughout.
TEST_F(HostileAnswers, MemoryStaysBoundedWhileAnEndlessAnswerArrives) {
  const std::size_t limit = CurrentTransportLimits().ordinary.maxAnswerBytes;
  const std::string block(256 * 1024, 'x');
  RawHttpServer server([&](RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    SendForever(c, block);
  });
  const std::size_t before = ResidentBytes();
  std::size_t highest = before;
  runtime::SetPendingEventsHook([&] {
    ++eventTurns_;
    highest = std::max(highest, ResidentBytes());
  });

  EXPECT_EQ(Fetch(server.Url("/cgi-bin/card_user_infoget")), "");

  RecordProperty("resident_growth_bytes", std::to_string(highest - before));
  RecordProperty("event_turns", std::to_string(eventTurns_));
  // The answer is held as one growing string: at most twice the limit while it reallocates.
  EXPECT_LT(highest - before, 3 * limit + 16 * kMiB) << "grew from " << before << " to " << highest;
  // curl reads what a fast peer has sent in one go between turns; still the turns keep coming.
  EXPECT_GE(eventTurns_, 3);
  ASSERT_EQ(lines_.size(), 1u);
}

TEST_F(HostileAnswers, AnExchangePastItsTotalTimeIsDroppedWhileEventsRun) {
  SetTransportLimits(Short());
  const struct {
    const char* name;
    RawHttpServer::Script script;
  } cases[] = {
      // 4 bytes every 100 ms: never a stall, never an end.
      {"a trickling body",
       [](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
         SendForever(c, "abcd", std::chrono::milliseconds(100));
       }},
      {"a trickling head",
       [](RawConnection& c) {
         c.Send("HTTP/1.1 200 OK\r\nX-Slow: ");
         SendForever(c, "x", std::chrono::milliseconds(100));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    eventTurns_ = 0;
    RawHttpServer server(c.script);
    const auto start = Clock::now();
    EXPECT_EQ(Request(server.Url("/getimage"), "POST", "", "a=1"), "");
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::seconds(5));
    // The hook runs at least every few milliseconds: the window repaints all along.
    EXPECT_GT(eventTurns_, 50);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("/getimage took longer than 1000 ms; it was dropped"), std::string::npos) << lines_[0];
  }
}

TEST_F(HostileAnswers, ASilentServerStillEndsAtTheStallTime) {
  TransportLimits limits = Short();
  limits.ordinary.total = std::chrono::seconds(30);
  SetTransportLimits(limits);
  RawHttpServer server([](RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::seconds(3));
  });
  const auto start = Clock::now();
  EXPECT_EQ(Request(server.Url("/x"), "GET", "", ""), "");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(HostileAnswers, TheCatalogueHasLimitsOfItsOwn) {
  SetTransportLimits(Short());
  const std::string script(2 * kMiB, 'c');
  RawHttpServer server(RawHttpServer::Answer(HttpAnswer(script)));
  EXPECT_EQ(Request(server.Url("/card/mk/card_info.js"), "GET", "", "", AnswerKind::Catalogue), script);
  EXPECT_EQ(Request(server.Url("/card/mk/card_info.js"), "GET", "", ""), "");
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(HostileAnswers, TheDroppedLineQuotesALongUrlShort) {
  SetTransportLimits(Short());
  RawHttpServer server([](RawConnection& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 50000000000\r\n\r\n"); });
  EXPECT_EQ(Request(server.Url("/" + std::string(5000, 'p')), "GET", "", ""), "");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_LT(lines_[0].size(), 400u) << lines_[0];
  EXPECT_NE(lines_[0].find("more bytes) was longer than"), std::string::npos) << lines_[0];
}

}  // namespace
}  // namespace tallowby::transport
