// SPDX-License-Identifier: GPL-3.0-or-later
// The web panel over 20 accounts (the test's fake PanelAccounts, each with 200 activity lines):
// - how long an activity line takes from being appended to an account to arriving on an open
//   /api/events stream;
// - the heap the panel itself holds (its sessions, streams, connections and buffers) while three
//   clients are logged in, each with an event stream open, after they have read the API;
// - the latency of GET /api/accounts on loopback, alone and beside 200 connections that say
//   nothing and 20 that send their request a byte at a time.
// A plain program that prints its figures (see README.md).

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panel/fake_accounts.h"
#include "panel/panel_server.h"
#include "panel/web_password.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tallowby::panel::PanelOptions;
using tallowby::panel::PanelServer;
using tallowby::panel::RunState;
using tallowby::panel::testing::FakeAccounts;
using tallowby::panel::testing::MakeSnapshot;

constexpr int kAccounts = 20;
constexpr int kClients = 3;
constexpr char kPassword[] = "bench password";

// One connection, spoken to byte by byte so that the client side allocates next to nothing.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("connect");
      std::exit(1);
    }
  }
  ~Connection() { close(fd_); }
  int Fd() const { return fd_; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Send(const std::string& bytes) const {
    if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      std::perror("send");
      std::exit(1);
    }
  }
  // Reads until `text` has arrived; what came is kept only while `keep`.
  bool WaitFor(const std::string& text, bool keep = true) {
    const auto deadline = Clock::now() + 10s;
    while (received_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[16384];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(n));
      if (!keep && received_.size() > 2 * text.size() + 4096) received_.erase(0, received_.size() - text.size());
    }
    return true;
  }
  std::string Take() {
    std::string out;
    out.swap(received_);
    return out;
  }

 private:
  int fd_ = -1;
  std::string received_;
};

std::string Host(int port) { return "127.0.0.1:" + std::to_string(port); }

// Logs in; the cookie ("tallowby_sid=…").
std::string Login(int port) {
  Connection c(port);
  const std::string body = "password=bench+password";
  c.Send("POST /api/login HTTP/1.1\r\nHost: " + Host(port) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body);
  if (!c.WaitFor("\"csrf\"")) {
    std::fprintf(stderr, "the login failed\n");
    std::exit(1);
  }
  const std::string answer = c.Take();
  const std::size_t at = answer.find("tallowby_sid=");
  return answer.substr(at, answer.find(';', at) - at);
}

// GET `path` on a kept-alive connection; the whole answer has come when it returns. False when the
// panel closes the connection after it (it serves 100 requests on one).
bool Get(Connection& c, int port, const std::string& cookie, const std::string& path) {
  c.Send("GET " + path + " HTTP/1.1\r\nHost: " + Host(port) + "\r\nCookie: " + cookie + "\r\n\r\n");
  if (!c.WaitFor("\r\n\r\n")) {
    std::fprintf(stderr, "no answer to GET %s: %s\n", path.c_str(), c.Take().substr(0, 300).c_str());
    std::exit(1);
  }
  std::string head = c.Take();
  const std::size_t at = head.find("Content-Length: ");
  const std::size_t length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
  const std::size_t bodyStart = head.find("\r\n\r\n") + 4;
  const bool open = head.find("\r\nConnection: close\r\n") == std::string::npos;
  std::size_t have = head.size() - bodyStart;
  head.clear();
  head.shrink_to_fit();
  // The rest of the body, read and dropped.
  while (have < length) {
    char buffer[16384];
    const ssize_t n = recv(c.Fd(), buffer, std::min(sizeof buffer, length - have), 0);
    if (n <= 0) {
      std::fprintf(stderr, "the answer to GET %s ended early\n", path.c_str());
      std::exit(1);
    }
    have += static_cast<std::size_t>(n);
  }
  return open;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

std::vector<double> Sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

void PrintSpread(const char* what, const std::vector<double>& ms) {
  const std::vector<double> s = Sorted(ms);
  std::printf("%-42s median %8.3f ms   p90 %8.3f ms   max %8.3f ms   (%zu samples)\n", what, s[s.size() / 2],
              s[s.size() * 9 / 10], s.back(), s.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Usage: tallowby_panel_bench [ROUNDS]\n"
        "The web panel over %d fake accounts: an activity line's way to an open event stream, the heap\n"
        "the panel holds with %d clients logged in and streaming, and GET /api/accounts on loopback.\n"
        "ROUNDS (default 200): how many GET /api/accounts are timed.\n",
        kAccounts, kClients);
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

  FakeAccounts accounts;
  for (int i = 0; i < kAccounts; ++i) {
    const std::string qq = std::to_string(10001 + i);
    tallowby::gamedata::RecentLines lines;
    for (std::uint64_t n = 1; n <= 200; ++n) {
      lines.push_back({n, "[12:00:00][取卡]您从炼卡炉取出【火龙】魔法卡片 " + std::to_string(n)});
    }
    accounts.Add(qq, RunState::kLoggedIn, MakeSnapshot(qq, 1, std::move(lines)));
  }
  const std::string hash = tallowby::panel::HashWebPassword(kPassword, 1000);

  const std::size_t heapBefore = HeapInUse();
  const long rssBefore = ResidentKiB();
  PanelOptions options;  // the program's own poll and keep-alive
  options.listen = {"127.0.0.1", 0};
  options.passwordHash = hash;
  auto panel = std::make_unique<PanelServer>(accounts, options);
  std::string error;
  if (!panel->Start(&error)) {
    std::fprintf(stderr, "the panel did not start: %s\n", error.c_str());
    return 1;
  }
  const int port = panel->Port();

  // Three clients: log in, read everything a page reads, keep a stream open.
  std::vector<std::string> cookies;
  std::vector<std::unique_ptr<Connection>> streams;
  std::vector<std::unique_ptr<Connection>> readers;
  for (int i = 0; i < kClients; ++i) {
    cookies.push_back(Login(port));
    readers.push_back(std::make_unique<Connection>(port));
    for (int j = 0; j < 5; ++j) {
      Get(*readers.back(), port, cookies.back(), "/api/accounts");
      Get(*readers.back(), port, cookies.back(), "/api/accounts/10001");
      Get(*readers.back(), port, cookies.back(), "/api/accounts/10001/log?since=0");
    }
    streams.push_back(std::make_unique<Connection>(port));
    streams.back()->Send("GET /api/events HTTP/1.1\r\nHost: " + Host(port) + "\r\nCookie: " + cookies.back() +
                         "\r\nAccept: text/event-stream\r\n\r\n");
    if (!streams.back()->WaitFor(": connected")) {
      std::fprintf(stderr, "no event stream: %s\n", streams.back()->Take().c_str());
      return 1;
    }
    streams.back()->Take();
  }

  // An activity line's way to the streams.
  std::vector<double> lineMs;
  for (int i = 0; i < 40; ++i) {
    const std::string qq = std::to_string(10001 + i % kAccounts);
    const std::string text = "[12:00:01]bench line " + std::to_string(i);
    // Spread over the poll's phase, as lines come in a real run.
    std::this_thread::sleep_for(std::chrono::milliseconds(37 * (i % 7)));
    const auto written = Clock::now();
    accounts.AppendLine(qq, text);
    for (auto& stream : streams) {
      if (!stream->WaitFor(text, false)) {
        std::fprintf(stderr, "line %d never arrived\n", i);
        return 1;
      }
      lineMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
      stream->Take();
    }
  }

  std::this_thread::sleep_for(300ms);  // the streams have caught up with the last state change
  const std::size_t heapHeld = HeapInUse();
  const long rssHeld = ResidentKiB();

  // GET /api/accounts, kept alive.
  std::vector<double> getMs;
  std::size_t bytes = 0;
  {
    auto c = std::make_unique<Connection>(port);
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      const bool open = Get(*c, port, cookies.front(), "/api/accounts");
      getMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!open) c = std::make_unique<Connection>(port);
    }
    Connection one(port);
    one.Send("GET /api/accounts HTTP/1.1\r\nHost: " + Host(port) + "\r\nCookie: " + cookies.front() +
             "\r\nConnection: close\r\n\r\n");
    one.WaitFor(std::string("\0never", 6));
    bytes = one.Take().size();
  }

  // The same while 200 connections say nothing and 20 send their head a byte at a time.
  std::vector<double> besetMs;
  {
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<Connection>(port));
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 20; ++i) slow.push_back(std::make_unique<Connection>(port));
    std::atomic<bool> done{false};
    std::thread dribbler([&] {
      const std::string head = "GET /api/accounts HTTP/1.1\r\nHost: " + Host(port) + "\r\nX-Padding: " + std::string(400, 'x');
      for (std::size_t at = 0; at < head.size() && !done; ++at) {
        // Cut off after 10 s with 408: what it sends after that goes nowhere.
        for (auto& connection : slow) send(connection->Fd(), head.data() + at, 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(100ms);
      }
    });
    std::this_thread::sleep_for(200ms);
    auto c = std::make_unique<Connection>(port);
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      const bool open = Get(*c, port, cookies.front(), "/api/accounts");
      besetMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!open) c = std::make_unique<Connection>(port);
    }
    done = true;
    dribbler.join();
  }

  std::printf("web panel, %d accounts with 200 activity lines each, %d clients logged in and streaming\n", kAccounts,
              kClients);
  PrintSpread("activity line -> /api/events", lineMs);
  PrintSpread("GET /api/accounts (kept alive)", getMs);
  PrintSpread("... beside 200 idle and 20 dribbling", besetMs);
  std::printf("%-42s %zu bytes\n", "GET /api/accounts answer", bytes);
  std::printf("%-42s %.1f KiB heap   (%ld KiB resident, thread stacks included)\n", "the panel's own memory",
              (static_cast<double>(heapHeld) - static_cast<double>(heapBefore)) / 1024.0, rssHeld - rssBefore);

  streams.clear();
  readers.clear();
  panel->Stop();
  return 0;
}
