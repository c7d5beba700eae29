// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace tallowby::testing {
namespace {

// One thread accepts clients and starts a relay thread for each, which opens its own upstream
// connection and copies bytes both ways. Bytes from the client also gather in a per-connection
// buffer, from which whole requests move to the shared list under the mutex. Stopping and holding
// are atomic flags rather than wake-ups: each poll waits at most this many milliseconds, so a
// thread idle in poll sees a change within about that time.
constexpr int kPollMs = 50;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A send may take only part of the bytes, so the rest is offered again until none is left.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// test process.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The Content-Length of a request head; 0 without one.
std::size_t ContentLength(std::string_view head) {
  std::size_t from = 0;
  while (from < head.size()) {
    const std::size_t end = head.find("\r\n", from);
    const std::string_view line = head.substr(from, end == std::string_view::npos ? head.size() - from : end - from);
    if (StartsWithNoCase(line, "content-length:")) {
      std::size_t length = 0;
      // 15 is the length of "content-length:". Characters other than digits are skipped, so " 12"
      // gives 1, then 1 * 10 + 2 = 12.
      for (const char c : line.substr(15)) {
        if (c >= '0' && c <= '9') length = length * 10 + static_cast<std::size_t>(c - '0');
      }
      return length;
    }
    if (end == std::string_view::npos) break;
    from = end + 2;
  }
  return 0;
}

}  // namespace

std::size_t WholeRequestLength(const std::string& bytes) {
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  // The head is passed with the line end of its last header but without the blank line. With
  // headEnd at 40 and a Content-Length of 12, the whole is 40 + 4 + 12 = 56 bytes.
  const std::size_t whole = headEnd + 4 + ContentLength(std::string_view(bytes).substr(0, headEnd + 2));
  return bytes.size() >= whole ? whole : 0;
}

RecordingProxy::RecordingProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
  // Five digits like every port the system hands out by default, so that a port written as a
  // placeholder of the same width keeps each request's length.
  for (int attempt = 0; attempt < 20 && (port_ < 10000 || port_ > 65535); ++attempt) {
    if (listener_ >= 0) ::close(listener_);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose; getsockname then overwrites the address with the port it
    // chose.
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("the recording proxy could not listen");
    }
    port_ = ntohs(address.sin_port);
  }
  // Started last, since the thread reads listener_, which must no longer change.
  acceptor_ = std::thread([this] { Accept(); });
}

RecordingProxy::~RecordingProxy() {
  // The acceptor is joined first, so no relay can be added once the list is taken and no poll
  // still uses the listener when it closes.
  stop_ = true;
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> relays;
  {
    // The lock covers only the swap: a relay may need the mutex to finish, so joining while
    // holding it could deadlock.
    std::lock_guard lock(mutex_);
    relays.swap(relays_);
  }
  for (std::thread& relay : relays) relay.join();
}

std::vector<std::string> RecordingProxy::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RecordingProxy::Accept() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void RecordingProxy::Keep(std::string& pending) {
  std::lock_guard lock(mutex_);
  // One read can complete several requests, or none; a length of 0 ends the loop and leaves the
  // partial request for the next read.
  while (const std::size_t length = WholeRequestLength(pending)) {
    requests_.push_back(pending.substr(0, length));
    pending.erase(0, length);
  }
}

void RecordingProxy::Relay(int client) {
  const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(upstreamPort_);
  if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (upstream >= 0) ::close(upstream);
    ::close(client);
    return;
  }
  std::string pending;
  bool clientOpen = true;
  char buffer[64 * 1024];
  while (!stop_) {
    // Poll ignores a negative descriptor and reports no events for it. While held, the client's
    // bytes therefore stay unread and unrecorded, though answers from upstream still pass.
    pollfd both[2] = {{clientOpen && !held_ ? client : -1, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (::poll(both, 2, kPollMs) <= 0) continue;
    if (both[0].revents != 0) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      // The client's end is passed on as a half-close, so an answer still under way can come back.
      // The client is no longer polled, as a closed socket would report ready each time.
      if (got <= 0) {
        clientOpen = false;
        ::shutdown(upstream, SHUT_WR);
      } else {
        pending.append(buffer, static_cast<std::size_t>(got));
        // Kept before its last bytes go on: the answer, and so the client's next request, comes
        // only after that.
        Keep(pending);
        if (!SendAll(upstream, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
      }
    }
    if (both[1].revents != 0) {
      const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
      if (got <= 0 || !SendAll(client, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
    }
  }
  if (!pending.empty()) {
    std::lock_guard lock(mutex_);
    requests_.push_back(pending);
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace tallowby::testing
