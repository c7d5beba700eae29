// The service against peers that misbehave on the wire: slow heads and bodies, endless header
// blocks, captcha floods. Each attack runs against the service on a free loopback port with short
// limits; a wait that the service should end is bounded by the test itself, so a service that
// does not end it fails the test instead of hanging it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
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

// A bare TCP connection to the service, for requests no HTTP library would send.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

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

}  // namespace
}  // namespace tallowby::server
