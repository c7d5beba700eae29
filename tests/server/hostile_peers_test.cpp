// SPDX-License-Identifier: GPL-3.0-or-later
// The service against peers that misbehave on the wire: slow heads and bodies, idle connections
// in numbers, endless header blocks, smuggled requests, captcha floods. Each attack runs against
// the service on a free port with short limits; a wait that the service should end is bounded by
// the test itself, so a service that does not end it fails the test instead of hanging it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/game_server.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

using namespace std::chrono_literals;
using testing::Peer;

// A bare TCP connection to the service, for requests no HTTP library would send; from `source`
// (another loopback address, say) when given.
class RawConnection {
 public:
  explicit RawConnection(int port, const std::string& host = "127.0.0.1", const std::string& source = "")
      : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (!source.empty()) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source.c_str(), &from.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // False once the service has closed its end for good.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when the service has answered or closed (something to read, or the end).
  bool ServiceSpoke(std::chrono::milliseconds wait = 0ms) const {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(wait.count())) > 0;
  }

  // Everything until the service closes, or until `limit` passes.
  std::string ReadAll(std::chrono::milliseconds limit = 10s) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + limit;
    char chunk[4096];
    while (std::chrono::steady_clock::now() < until) {
      if (!ServiceSpoke(100ms)) continue;
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return out;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    closedInTime_ = false;
    return out;
  }
  bool closedInTime() const { return closedInTime_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closedInTime_ = true;
};

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The status lines of every answer in what a connection received.
std::vector<std::string> StatusLines(const std::string& answers) {
  std::vector<std::string> lines;
  for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1)) {
    lines.push_back(answers.substr(at, answers.find("\r\n", at) - at));
  }
  return lines;
}

// The longest listen queue of the TCP socket listening on `port`, as the kernel reports it (what
// `ss -lt` shows as Send-Q); nothing when the kernel's socket diagnostics cannot be asked.
std::optional<std::uint32_t> ListenQueueLimit(int port) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = 1U << TCP_LISTEN;
  std::optional<std::uint32_t> found;
  if (send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
    alignas(nlmsghdr) char buffer[16384];
    for (bool done = false; !done;) {
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      int left = static_cast<int>(got);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
          done = true;
          break;
        }
        const auto* message = reinterpret_cast<const inet_diag_msg*>(reinterpret_cast<const char*>(h) + NLMSG_ALIGN(sizeof(nlmsghdr)));
        if (ntohs(message->id.idiag_sport) == port) found = message->idiag_wqueue;
      }
    }
  }
  close(fd);
  return found;
}

// Sends `opening`, then `piece` every 50 ms until the service answers or closes (at most
// `pieces` times). Returns how many pieces went out and what came back.
struct Trickled {
  int pieces = 0;
  std::string answer;
  bool closed = false;
};
Trickled Trickle(int port, const std::string& opening, const std::string& piece, int pieces) {
  RawConnection connection(port);
  Trickled result;
  if (!connection.connected() || !connection.Send(opening)) return result;
  while (result.pieces < pieces && !connection.ServiceSpoke(50ms)) {
    if (!connection.Send(piece)) break;
    ++result.pieces;
  }
  result.answer = connection.ReadAll(5s);
  result.closed = connection.closedInTime();
  return result;
}

class HostilePeers : public ::testing::Test {
 protected:
  void Start(const std::function<void(ServerOptions&)>& adjust = {}) {
    server_.reset();
    ServerOptions options = testing::TestOptions();
    options.requestTimeout = 300ms;
    if (adjust) adjust(options);
    server_ = std::make_unique<GameServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  int Port() const { return server_->Port(); }
  std::string Head(int headerLines, const std::string& line = "X-Line: value") {
    std::string head = "GET /up.php HTTP/1.1\r\nConnection: close\r\n";
    for (int i = 1; i < headerLines; ++i) head += line + "\r\n";
    return head + "\r\n";
  }
  std::unique_ptr<GameServer> server_;
};

TEST_F(HostilePeers, ARequestHeadOrBodySentTooSlowlyIsCutOff) {
  Start();
  // One header line every 50 ms, never the blank line: 408 once the request time is up.
  const Trickled head = Trickle(Port(), "GET /up.php HTTP/1.1\r\n", "X-Slow: 1\r\n", 200);
  EXPECT_EQ(StatusLine(head.answer), "HTTP/1.1 408 Request Timeout");
  EXPECT_TRUE(head.closed);
  EXPECT_LT(head.pieces, 200);

  // A body of 64 bytes, one byte every 50 ms: the connection ends before the body is complete.
  const Trickled body = Trickle(Port(),
                                "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: 64\r\n\r\n",
                                "u", 63);
  EXPECT_TRUE(body.closed);
  EXPECT_LT(body.pieces, 63);
  EXPECT_EQ(body.answer.find(text::Gb("登陆成功")), std::string::npos);

  // A connection that never sends anything is closed without an answer.
  RawConnection idle(Port());
  EXPECT_EQ(idle.ReadAll(5s), "");
  EXPECT_TRUE(idle.closedInTime());
}

TEST_F(HostilePeers, SlowPeersDoNotStarveTheOthersAndDoNotHoldUpStop) {
  // The slow peers keep their heads open far longer than this test runs; eight of them held
  // every worker of the library's default pool.
  Start([](ServerOptions& o) { o.requestTimeout = 1h; });
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Send("GET /up.php HTTP/1.1\r\nX-Slow: 1\r\n"));
  }
  Peer ordinary(Port());
  for (int i = 0; i < 20; ++i) {
    const auto result = ordinary.Get("/up.php");
    ASSERT_TRUE(result) << i;
    EXPECT_EQ(result->status, 200);
  }
  for (auto& connection : slow) {
    EXPECT_TRUE(connection->Send("X-Slow: 2\r\n"));
    EXPECT_FALSE(connection->ServiceSpoke());  // still waiting for the rest of its head
  }
  server_->Stop();  // returns without waiting for the slow heads
  for (auto& connection : slow) EXPECT_EQ(connection->ReadAll(5s), "");
}

TEST_F(HostilePeers, TheHeaderBlockIsBoundedInLinesAndBytes) {
  Start();
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const std::string longValue(9000, 'a');
  const Case cases[] = {
      {"100 header lines", Head(100), "HTTP/1.1 200 OK"},
      {"101 header lines", Head(101), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"one line of 20 KB", Head(2, "X-Long: " + std::string(20000, 'a')),
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"two lines of 9 KB", Head(3, "X-Long: " + longValue), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a 2 KB request line", "GET /up.php?" + std::string(2000, 'a') + " HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases) {
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    EXPECT_EQ(StatusLine(connection.ReadAll(5s)), c.status) << c.name;
    EXPECT_TRUE(connection.closedInTime()) << c.name;
  }
}

TEST_F(HostilePeers, AnEndlessHeaderBlockIsRefusedWithoutReadingIt) {
  Start();
  RawConnection connection(Port());
  ASSERT_TRUE(connection.Send("GET /up.php HTTP/1.1\r\nHost: x\r\n"));
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += "X-Flood: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  // Unbounded, the service would take all of it (3,000,000 lines grew it by gigabytes); it must
  // answer long before the sender's own limit.
  constexpr std::size_t kSenderLimit = 128 * 1024 * 1024;
  std::size_t sent = 0;
  while (sent < kSenderLimit && !connection.ServiceSpoke() && connection.Send(chunk)) sent += chunk.size();
  EXPECT_LT(sent, kSenderLimit);
  EXPECT_EQ(StatusLine(connection.ReadAll(5s)), "HTTP/1.1 431 Request Header Fields Too Large");
  // The service goes on answering.
  Peer ordinary(Port());
  const auto result = ordinary.Get("/up.php");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST_F(HostilePeers, RequestsSentTogetherOnOneConnectionAreEachAnswered) {
  Start();
  // Pipelined: the head of the second request and the third's body arrive with the first.
  RawConnection connection(Port());
  const std::string login = "u=1&p=2&verifycode=3";
  ASSERT_TRUE(connection.Send("GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n"
                              "GET /card/mk/card_info.js HTTP/1.1\r\nHost: x\r\n\r\n"
                              "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Connection: close\r\nContent-Length: " +
                              std::to_string(login.size()) + "\r\n\r\n" + login));
  const std::string answers = connection.ReadAll(5s);
  EXPECT_TRUE(connection.closedInTime());
  std::vector<std::string> statuses;
  for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(answers.substr(at, 12));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"HTTP/1.1 200", "HTTP/1.1 200", "HTTP/1.1 200"}));
  EXPECT_NE(answers.find(text::Gb("登录失败")), std::string::npos);
}

TEST_F(HostilePeers, ACaptchaFloodLeavesARealLoginWorking) {
  // Fetches without a cookie from the real client's own address: first the fetch rate is what
  // stops them, then (with the rate out of the way) the number of codes one address may hold.
  for (const int rate : {120, 1000000}) {
    Start([rate](ServerOptions& o) {
      o.captchaFetchesPerMinute = rate;
      o.accounts.push_back({10001, "secret"});
    });
    Peer real(Port());
    ASSERT_TRUE(real.Get("/getimage"));
    ASSERT_EQ(real.Cookies()["verifysession"].size(), 32U);

    httplib::Client flood("127.0.0.1", Port());
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
      const auto result = flood.Get("/getimage");
      ASSERT_TRUE(result) << i;
      if (result->status == 429) {
        ++refused;
        EXPECT_FALSE(result->has_header("Set-Cookie"));
      }
    }
    EXPECT_GT(refused, 0) << rate;

    const std::string body = "u=10001&p=" + LoginDigest(PasswordDigest("secret"), testing::kCode) +
                             "&verifycode=" + testing::kCode + "&aid=15000101&from_ui=1";
    const auto login = real.Post("/login", body);
    ASSERT_TRUE(login);
    EXPECT_NE(login->body.find(text::Gb("登陆成功")), std::string::npos) << rate;
    EXPECT_EQ(real.Cookies()["skey"].empty(), false) << rate;
    server_.reset();
  }
}

TEST_F(HostilePeers, IdleAndSlowPeersBeyondTheWorkersLeaveOrdinaryRequestsAnswered) {
  // Two workers, and slow peers that would never be cut off during the test: forty of each kind
  // held every worker of the old connection handling for their whole request time.
  Start([](ServerOptions& o) {
    o.workers = 2;
    o.requestTimeout = 1h;
  });
  std::vector<std::unique_ptr<RawConnection>> idle;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(std::make_unique<RawConnection>(Port()));
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Send("GET /up.php HTTP/1.1\r\nHost: x\r\nX-Slow: 1\r\n"));
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Send("POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 64\r\n\r\nu=1"));
  }
  for (int i = 0; i < 20; ++i) {
    Peer ordinary(Port());
    const auto result = ordinary.Get("/up.php");
    ASSERT_TRUE(result) << i;
    EXPECT_EQ(result->status, 200);
  }
  // Each slow request is still being read, not answered and not dropped.
  for (auto& connection : slow) {
    EXPECT_TRUE(connection->Send("X"));
    EXPECT_FALSE(connection->ServiceSpoke());
  }
}

TEST_F(HostilePeers, ConnectionsThatSendNothingAreClosedWithoutAnAnswer) {
  Start();
  // A new connection, and a kept-alive one after its answer.
  RawConnection fresh(Port());
  RawConnection kept(Port());
  ASSERT_TRUE(kept.Send("GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string answer = kept.ReadAll(5s);
  EXPECT_TRUE(kept.closedInTime());
  EXPECT_EQ(StatusLines(answer), std::vector<std::string>{"HTTP/1.1 200 OK"});
  EXPECT_NE(answer.find("\r\nKeep-Alive: timeout=1, max=100\r\n"), std::string::npos) << answer;
  EXPECT_EQ(fresh.ReadAll(5s), "");
  EXPECT_TRUE(fresh.closedInTime());
}

TEST_F(HostilePeers, AKeptAliveConnectionServesAHundredRequests) {
  Start();
  RawConnection connection(Port());
  std::string requests;
  for (int i = 0; i < 101; ++i) requests += "GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(connection.Send(requests));
  const std::string answers = connection.ReadAll(10s);
  EXPECT_TRUE(connection.closedInTime());
  EXPECT_EQ(StatusLines(answers).size(), 100U);
  // The last answer says so.
  EXPECT_NE(answers.rfind("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_EQ(answers.find("\r\nConnection: close\r\n"), answers.rfind("\r\nConnection: close\r\n"));
}

TEST_F(HostilePeers, ASmuggledRequestIsRefusedAndItsConnectionClosed) {
  Start([](ServerOptions& o) { o.accounts.push_back({10001, "secret"}); });
  // Each hides a second request after a body that is shorter one way of reading it than the
  // other; the hidden one must never run.
  const std::string hidden = "GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const std::string chunkedEnd = "0\r\n\r\n";
  const Case cases[] = {
      {"Content-Length and Transfer-Encoding",
       "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(chunkedEnd.size() + hidden.size()) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedEnd + hidden,
       "HTTP/1.1 400 Bad Request"},
      {"Transfer-Encoding and Content-Length",
       "POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: " +
           std::to_string(chunkedEnd.size() + hidden.size()) + "\r\n\r\n" + chunkedEnd + hidden,
       "HTTP/1.1 400 Bad Request"},
      {"two different Content-Lengths",
       "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: " +
           std::to_string(3 + hidden.size()) + "\r\n\r\nu=1" + hidden,
       "HTTP/1.1 400 Bad Request"},
      {"a coding before chunked",
       "POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity, chunked\r\n\r\n" + chunkedEnd + hidden,
       "HTTP/1.1 501 Not Implemented"},
  };
  for (const Case& c : cases) {
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send(c.request)) << c.name;
    const std::string answers = connection.ReadAll(5s);
    EXPECT_TRUE(connection.closedInTime()) << c.name;
    EXPECT_EQ(StatusLines(answers), std::vector<std::string>{c.status}) << c.name << "\n" << answers;
  }
  // The service goes on answering.
  Peer ordinary(Port());
  const auto result = ordinary.Get("/up.php");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST_F(HostilePeers, ChunkedBodiesAndBodiesAfterAContinueAreServed) {
  Start([](ServerOptions& o) { o.accounts.push_back({10001, "secret"}); });
  const std::string form = "u=10001&p=" + LoginDigest(PasswordDigest("secret"), testing::kCode) +
                           "&verifycode=" + testing::kCode + "&aid=15000101&from_ui=1";
  // A chunked login (cut in two chunks) and a request after it on the same connection.
  {
    RawConnection connection(Port());
    ASSERT_TRUE(connection.Send("GET /getimage HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string image = connection.ReadAll(5s);
    const std::size_t cookie = image.find("verifysession=");
    ASSERT_NE(cookie, std::string::npos) << image;
    const std::string token = image.substr(cookie, image.find(';', cookie) - cookie);
    RawConnection login(Port());
    const std::size_t half = form.size() / 2;
    char sizes[2][24];
    std::snprintf(sizes[0], sizeof sizes[0], "%zx", half);
    std::snprintf(sizes[1], sizeof sizes[1], "%zx", form.size() - half);
    ASSERT_TRUE(login.Send("POST /login HTTP/1.1\r\nHost: x\r\nCookie: " + token +
                           "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           sizes[0] + "\r\n" + form.substr(0, half) + "\r\n" + sizes[1] + "\r\n" + form.substr(half) +
                           "\r\n0\r\n\r\nGET /up.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string answers = login.ReadAll(5s);
    EXPECT_EQ(StatusLines(answers), (std::vector<std::string>{"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}));
    EXPECT_NE(answers.find(text::Gb("登陆成功")), std::string::npos);
  }
  // Expect: 100-continue is answered once, before the body comes, and only then the request.
  RawConnection connection(Port());
  ASSERT_TRUE(connection.Send("POST /login HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(form.size()) + "\r\n\r\n"));
  ASSERT_TRUE(connection.ServiceSpoke(5s));
  char interim[64] = {};
  const ssize_t got = recv(connection.fd(), interim, sizeof interim - 1, 0);
  EXPECT_EQ(std::string(interim, got > 0 ? static_cast<std::size_t>(got) : 0), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection.Send(form));
  const std::string answer = connection.ReadAll(5s);
  EXPECT_EQ(StatusLines(answer), std::vector<std::string>{"HTTP/1.1 200 OK"});
}

TEST_F(HostilePeers, TheListenQueueIsTheLongestTheSystemAllows) {
  Start();
  const auto limit = ListenQueueLimit(Port());
  if (!limit) GTEST_SKIP() << "the kernel's socket diagnostics cannot be asked here";
  std::ifstream file("/proc/sys/net/core/somaxconn");
  std::uint32_t system = 0;
  ASSERT_TRUE(file >> system);
  EXPECT_EQ(*limit, system);
}

TEST_F(HostilePeers, ANewConnectionBeyondTheLimitTakesTheLongestIdlePlace) {
  Start([](ServerOptions& o) {
    o.maxConnections = 8;
    o.requestTimeout = 1h;
  });
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<RawConnection>(Port()));
    std::this_thread::sleep_for(20ms);  // one after the other, as the service accepts them
  }
  Peer ordinary(Port());
  const auto result = ordinary.Get("/up.php");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(idle.front()->ReadAll(1s), "");
  EXPECT_TRUE(idle.front()->closedInTime());  // made room
  EXPECT_FALSE(idle.back()->ServiceSpoke());   // still open

  // With every place taken by a request being read, a new connection is closed at once.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Send("GET /up.php HTTP/1.1\r\nX-Slow: 1\r\n"));
    std::this_thread::sleep_for(20ms);
  }
  RawConnection refused(Port());
  refused.Send("GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(refused.ReadAll(2s), "");
  EXPECT_TRUE(refused.closedInTime());
  for (auto& connection : slow) EXPECT_FALSE(connection->ServiceSpoke());
}

TEST_F(HostilePeers, APeerOutsideLoopbackHoldsALimitedNumberOfConnections) {
  const std::string address = testing::OwnNonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "no non-loopback interface";
  Start([&address](ServerOptions& o) {
    o.bind = address;
    o.connectionsPerPeer = 3;
  });
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawConnection>(Port(), address));
  std::this_thread::sleep_for(100ms);
  RawConnection fourth(Port(), address);
  EXPECT_EQ(fourth.ReadAll(1s), "");
  EXPECT_TRUE(fourth.closedInTime());
  ASSERT_TRUE(held.front()->Send("GET /up.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(StatusLine(held.front()->ReadAll(5s)), "HTTP/1.1 200 OK");

  // Loopback peers are every local program at once: not limited.
  Start([](ServerOptions& o) { o.connectionsPerPeer = 3; });
  std::vector<std::unique_ptr<RawConnection>> local;
  for (int i = 0; i < 6; ++i) local.push_back(std::make_unique<RawConnection>(Port()));
  for (auto& connection : local) {
    ASSERT_TRUE(connection->Send("GET /up.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusLine(connection->ReadAll(5s)), "HTTP/1.1 200 OK");
  }
}

TEST_F(HostilePeers, ACaptchaFloodFromManyLoopbackAddressesLeavesARealLoginWorking) {
  // A book of 300 codes, 60 flooding addresses of 40 fetches each: the book is full after the
  // first few addresses (with the old book, everyone's fetches were refused from then on).
  Start([](ServerOptions& o) {
    o.captchaCodes = 300;
    o.accounts.push_back({10001, "secret"});
  });
  Peer before(Port());
  ASSERT_TRUE(before.Get("/getimage"));
  std::string fetches;
  for (int i = 0; i < 40; ++i) fetches += "GET /getimage HTTP/1.1\r\nHost: x\r\n\r\n";
  fetches += "GET /up.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  int answered = 0;
  for (int n = 0; n < 60; ++n) {
    RawConnection flood(Port(), "127.0.0.1", "127.0.2." + std::to_string(n + 1));
    ASSERT_TRUE(flood.connected()) << n;
    ASSERT_TRUE(flood.Send(fetches));
    for (const std::string& status : StatusLines(flood.ReadAll(10s))) answered += status == "HTTP/1.1 200 OK";
  }
  EXPECT_EQ(answered, 60 * 41);  // no address is over its own limits

  const std::string form = "u=10001&p=" + LoginDigest(PasswordDigest("secret"), testing::kCode) +
                           "&verifycode=" + testing::kCode + "&aid=15000101&from_ui=1";
  // The code fetched before the flood, and a fetch after it, from the flooders' own network.
  Peer after(Port());
  const auto image = after.Get("/getimage");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  for (Peer* real : {&before, &after}) {
    const auto login = real->Post("/login", form);
    ASSERT_TRUE(login);
    EXPECT_NE(login->body.find(text::Gb("登陆成功")), std::string::npos);
    EXPECT_FALSE(real->Cookies()["skey"].empty());
  }
}

}  // namespace
}  // namespace tallowby::server
