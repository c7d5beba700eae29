#include "server/guarded_http_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tallowby::server {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for a peer looks whether the service is stopping.
constexpr std::chrono::milliseconds kStopCheck{100};
// After a refusal the peer may still be sending; what it sends is read and dropped for this long
// (and up to kLingerBytes) before the connection closes, so that the refusal reaches it instead
// of being lost to a reset.
constexpr std::chrono::milliseconds kLinger{500};
constexpr std::size_t kLingerBytes = 1024 * 1024;

std::string NumericAddress(const sockaddr_storage& address, socklen_t length, int* port) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    *port = 0;
    return {};
  }
  *port = std::atoi(service);
  return host;
}

// One connection as the library's request parser reads and writes it. Reads of a request end at
// its deadline; the head is read ahead into a buffer by ReadHead, and later reads take from that
// buffer first. Waits end early when the service stops (the listening socket is closed).
class ConnectionStream final : public httplib::Stream {
 public:
  enum class Head { kComplete, kTooLarge, kTimedOut, kClosed };

  ConnectionStream(socket_t sock, const std::atomic<socket_t>& listener, std::chrono::milliseconds writeTimeout)
      : sock_(sock), listener_(listener), writeTimeout_(writeTimeout) {}

  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  bool HasBuffered() const { return offset_ < buffer_.size(); }

  // Waits up to `idle` for the first byte of the next request.
  bool WaitForRequest(std::chrono::milliseconds idle) { return HasBuffered() || WaitReadable(Clock::now() + idle); }

  // Reads until the buffer holds the whole head of the next request, within the limits and the
  // deadline. `partial` tells whether any byte of it came.
  Head ReadHead(const HeadLimits& limits, bool* partial) {
    buffer_.erase(0, offset_);
    offset_ = 0;
    RequestHeadScanner scanner(limits);
    std::size_t looked = 0;
    for (;;) {
      const auto state = scanner.Feed(std::string_view(buffer_).substr(looked));
      looked = buffer_.size();
      *partial = !buffer_.empty();
      if (state == RequestHeadScanner::State::kComplete) return Head::kComplete;
      if (state == RequestHeadScanner::State::kTooLarge) return Head::kTooLarge;
      if (!WaitReadable(deadline_)) return Head::kTimedOut;
      char chunk[4096];
      const ssize_t got = Receive(chunk, sizeof chunk);
      if (got <= 0) return Head::kClosed;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  bool Stopping() const { return listener_.load() == INVALID_SOCKET; }

  // Answers with a bare status and closes the connection.
  void Refuse(int status, std::string_view reason) {
    const std::string text = std::string(reason) + "\n";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                               "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(text.size()) + "\r\n\r\n" + text;
    if (write(answer.data(), answer.size()) < 0) return;
    shutdown(sock_, SHUT_WR);
    const Clock::time_point until = Clock::now() + kLinger;
    std::size_t dropped = 0;
    char chunk[4096];
    while (dropped < kLingerBytes && WaitReadable(until)) {
      const ssize_t got = Receive(chunk, sizeof chunk);
      if (got <= 0) break;
      dropped += static_cast<std::size_t>(got);
    }
  }

  bool is_readable() const override { return HasBuffered() || WaitReadable(deadline_); }

  bool is_writable() const override { return WaitWritable(); }

  ssize_t read(char* ptr, size_t size) override {
    if (HasBuffered()) {
      const std::size_t n = std::min(size, buffer_.size() - offset_);
      buffer_.copy(ptr, n, offset_);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!WaitReadable(deadline_)) return -1;
    return Receive(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      if (!WaitWritable()) return -1;
      const ssize_t n = send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      sent += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    ip = getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0
             ? NumericAddress(address, length, &port)
             : std::string();
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    ip = getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0
             ? NumericAddress(address, length, &port)
             : std::string();
  }

  socket_t socket() const override { return sock_; }

 private:
  ssize_t Receive(char* ptr, std::size_t size) const {
    for (;;) {
      const ssize_t n = recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  // True once the socket has something to read (data, or the peer's end); false at the deadline
  // or when the service stops.
  bool WaitReadable(Clock::time_point deadline) const {
    for (;;) {
      if (Stopping()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{sock_, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(std::min(left, kStopCheck).count()));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  bool WaitWritable() const {
    pollfd fd{sock_, POLLOUT, 0};
    for (;;) {
      const int ready = poll(&fd, 1, static_cast<int>(writeTimeout_.count()));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && (fd.revents & POLLOUT) != 0;
    }
  }

  socket_t sock_;
  const std::atomic<socket_t>& listener_;
  std::chrono::milliseconds writeTimeout_;
  Clock::time_point deadline_ = Clock::now();
  std::string buffer_;      // read ahead: the head of the next request, maybe the start of its body
  std::size_t offset_ = 0;  // of the first unread byte of buffer_
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : limits_(limits) {
  const auto workers = static_cast<std::size_t>(std::max(1, limits_.workers));
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, svr_sock_, limits_.writeTimeout);
  bool ok = false;
  for (std::size_t count = 0; count < limits_.requestsPerConnection && !stream.Stopping(); ++count) {
    if (count > 0 && !stream.WaitForRequest(limits_.idleTimeout)) break;
    stream.SetDeadline(Clock::now() + limits_.requestTimeout);
    bool partial = false;
    const auto head = stream.ReadHead(limits_.head, &partial);
    if (head == ConnectionStream::Head::kTooLarge) {
      stream.Refuse(431, "Request Header Fields Too Large");
      break;
    }
    if (head == ConnectionStream::Head::kTimedOut) {
      if (partial && !stream.Stopping()) stream.Refuse(408, "Request Timeout");
      break;
    }
    if (head == ConnectionStream::Head::kClosed) break;
    bool closed = false;
    ok = process_request(stream, count + 1 == limits_.requestsPerConnection, closed, nullptr);
    if (!ok || closed) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace tallowby::server
