// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/guarded_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/captcha_book.h"

namespace tallowby::server {
namespace {

using Clock = std::chrono::steady_clock;

// After a refusal the peer may still be sending; what it sends is read and dropped for this long
// (and up to kLingerBytes) before the connection closes, so that the refusal reaches it instead
// of being lost to a reset.
constexpr std::chrono::milliseconds kLinger{500};
constexpr std::size_t kLingerBytes = 1024 * 1024;
// When accept fails for want of descriptors, the loop tries again after this long instead of
// spinning on a listener that stays readable.
constexpr std::chrono::milliseconds kAcceptPause{100};
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr int kAcceptsPerTurn = 64;
constexpr int kReadsPerTurn = 4;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The longest listen queue the system allows: listen() cuts a larger request down to
// net.core.somaxconn, but SOMAXCONN of the C library may be smaller than it.
int ListenBacklog() {
  std::ifstream file("/proc/sys/net/core/somaxconn");
  long value = 0;
  if (file >> value && value > 0) return static_cast<int>(std::min<long>(value, INT_MAX));
  return SOMAXCONN;
}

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

bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&in6) || (IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127);
  }
  return false;
}

// The connections the loop keeps open: the limit asked for, within the process's open-file
// limit less room for the rest of the process (its database, its own files, and the client's,
// when the service is embedded).
std::size_t MaxConnections(const ConnectionLimits& limits) {
  constexpr rlim_t kReserve = 128;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return limits.maxConnections;
  const rlim_t room = files.rlim_cur > 2 * kReserve ? files.rlim_cur - kReserve : files.rlim_cur / 2;
  return std::max<std::size_t>(1, std::min<std::size_t>(limits.maxConnections, room));
}

std::string BareAnswer(int status) {
  const std::string reason(ReasonPhrase(status));
  // A body too large was always refused by the library, with this answer.
  if (status == 413) return "HTTP/1.1 413 " + reason + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  const std::string text = reason + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\n\r\n" + text;
}

// A whole request as the library's parser reads it, and the answer it writes, both in memory.
// A chunked answer (its head says so) is handed on as it is written, since its provider may wait
// between its chunks.
class BufferStream final : public httplib::Stream {
 public:
  BufferStream(const std::string& request, const std::string& remoteIp, int remotePort, const std::string& localIp,
               int localPort, const std::function<void(std::string)>& sendNow, const std::atomic<bool>& gone)
      : request_(request),
        remoteIp_(remoteIp),
        localIp_(localIp),
        remotePort_(remotePort),
        localPort_(localPort),
        sendNow_(sendNow),
        gone_(gone) {}

  std::string TakeAnswer() { return std::move(answer_); }

  bool is_readable() const override { return offset_ < request_.size(); }
  bool is_writable() const override { return !gone_.load(); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, request_.size() - offset_);
    request_.copy(ptr, n, offset_);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (gone_.load()) return -1;
    answer_.append(ptr, size);
    if (!headSeen_) {
      const std::size_t end = answer_.find("\r\n\r\n");
      if (end == std::string::npos) return static_cast<ssize_t>(size);
      headSeen_ = true;
      streaming_ = sendNow_ && IsChunked(std::string_view(answer_).substr(0, end + 2));
    }
    if (streaming_) {
      sendNow_(std::move(answer_));
      answer_.clear();
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }

  // No socket: the library would answer 500 for a descriptor past FD_SETSIZE, which an event loop
  // reaches with a thousand connections open.
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  const std::string& request_;
  const std::string& remoteIp_;
  const std::string& localIp_;
  int remotePort_;
  int localPort_;
  const std::function<void(std::string)>& sendNow_;
  const std::atomic<bool>& gone_;
  std::size_t offset_ = 0;
  std::string answer_;
  bool headSeen_ = false;
  bool streaming_ = false;

  static bool IsChunked(std::string_view head) {
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos;
  }
};

// >0: bytes; 0: the peer is gone (or broke the protocol); -1: nothing for now.
ssize_t PlainReceive(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = recv(fd, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
    return got < 0 ? 0 : got;
  }
}

}  // namespace

class GuardedHttpServer::Loop {
 public:
  Loop(GuardedHttpServer& server, int listener)
      : server_(server),
        limits_(server.limits_),
        tls_(server.tls_),
        listener_(listener),
        maxConnections_(MaxConnections(limits_)) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Watch(wake_, EPOLLIN);
    Watch(listener_, EPOLLIN);
  }

  ~Loop() {
    for (auto& [fd, connection] : connections_) {
      if (connection->ssl != nullptr) SSL_free(connection->ssl);
      close(fd);
    }
    if (listener_ >= 0) close(listener_);
    close(wake_);
    close(epoll_);
  }

  void Run();

  void Stop() {
    stopping_ = true;
    Wake();
  }

  // A worker's answer, or (`partial`) the next piece of a streamed one, handed to the loop.
  void Finished(int fd, std::uint64_t serial, std::string answer, bool keepOpen, bool partial) {
    {
      std::lock_guard lock(doneMutex_);
      done_.push_back(Done{fd, serial, std::move(answer), keepOpen, partial});
    }
    Wake();
  }

 private:
  enum class Phase {
    kWaiting,    // for the first byte of a request (a new or a kept-alive connection)
    kReading,    // a request, until it is whole
    kWorking,    // a worker serves the request
    kWriting,    // the answer
    kLingering,  // closed for writing; what comes is dropped until the peer closes
  };

  struct Connection {
    int fd = -1;
    std::uint64_t serial = 0;  // tells a connection from a later one on the same descriptor
    Phase phase = Phase::kWaiting;
    Clock::time_point deadline;
    Clock::time_point waitingSince;  // when it began to wait for a request
    std::string in;
    std::string out;
    std::size_t sent = 0;
    std::optional<RequestFramer> framer;
    bool continued = false;       // 100 Continue sent for the request being read
    std::size_t served = 0;       // requests handed to workers
    bool closeAfterWrite = false;
    bool lingerAfterWrite = false;
    std::size_t dropped = 0;      // while lingering
    std::uint32_t watched = 0;    // epoll events asked for; 0: not in the epoll set
    std::string peer;             // the per-peer count it is in; empty: none
    std::string remoteIp;
    std::string localIp;
    int remotePort = 0;
    int localPort = 0;
    SSL* ssl = nullptr;
    bool tlsWantsWrite = false;  // TLS must write before it can read on
    bool tlsWantsRead = false;   // TLS must read before it can write on
    bool streaming = false;      // its answer is still being written by a worker
    std::shared_ptr<std::atomic<bool>> gone;  // told to the worker of its request
  };

  struct Done {
    int fd;
    std::uint64_t serial;
    std::string answer;
    bool keepOpen;
    bool partial;
  };

  void Watch(int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  void SetDeadline(Connection& c, Clock::time_point deadline) {
    c.deadline = deadline;
    nextExpiry_ = std::min(nextExpiry_, deadline);
  }

  // What the connection waits for, by its phase: reading in every phase but working, writing
  // while an answer (or a 100 Continue) is pending. Not watched at all while a worker has it, so
  // that a reset peer does not wake the loop again and again meanwhile.
  // A streamed answer also watches for its peer hanging up, which it would otherwise learn only at
  // its next piece.
  void UpdateInterest(Connection& c) {
    std::uint32_t events = 0;
    if (c.phase != Phase::kWorking) {
      if (c.phase != Phase::kWriting || (c.tlsWantsRead && c.sent < c.out.size())) events |= EPOLLIN;
      if (c.sent < c.out.size() || c.tlsWantsWrite) events |= EPOLLOUT;
      if (c.streaming) events |= EPOLLRDHUP;
    }
    if (events == c.watched) return;
    epoll_event event{};
    event.events = events;
    event.data.fd = c.fd;
    if (events == 0) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    } else {
      epoll_ctl(epoll_, c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &event);
    }
    c.watched = events;
  }

  void Close(Connection& c) {
    const int fd = c.fd;
    if (c.gone) *c.gone = true;
    if (c.ssl != nullptr) SSL_free(c.ssl);
    if (c.watched != 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    if (!c.peer.empty()) {
      const auto it = perPeer_.find(c.peer);
      if (it != perPeer_.end() && --it->second == 0) perPeer_.erase(it);
    }
    close(fd);
    connections_.erase(fd);
  }

  // What came from the peer: >0 bytes; 0: it is gone (or broke TLS); -1: nothing for now.
  ssize_t Receive(Connection& c, char* buffer, std::size_t size) {
    if (c.ssl == nullptr) return PlainReceive(c.fd, buffer, size);
    ERR_clear_error();
    const int got = SSL_read(c.ssl, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    c.tlsWantsWrite = false;
    if (got > 0) return got;
    switch (SSL_get_error(c.ssl, got)) {
      case SSL_ERROR_WANT_READ:
        return -1;
      case SSL_ERROR_WANT_WRITE:
        c.tlsWantsWrite = true;
        return -1;
      default:
        return 0;
    }
  }

  // What went to the peer: >0 bytes; 0: it is gone; -1: nothing for now.
  ssize_t Send(Connection& c, const char* data, std::size_t size) {
    if (c.ssl == nullptr) {
      for (;;) {
        const ssize_t n = send(c.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
        return n < 0 ? 0 : n;
      }
    }
    ERR_clear_error();
    const int n = SSL_write(c.ssl, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    c.tlsWantsRead = false;
    if (n > 0) return n;
    switch (SSL_get_error(c.ssl, n)) {
      case SSL_ERROR_WANT_WRITE:
        return -1;
      case SSL_ERROR_WANT_READ:
        c.tlsWantsRead = true;
        return -1;
      default:
        return 0;
    }
  }

  void Accept(Clock::time_point now);
  bool MakeRoom();
  void Read(Connection& c, Clock::time_point now);
  void Advance(Connection& c, Clock::time_point now);
  void Dispatch(Connection& c);
  void Flush(Connection& c, Clock::time_point now);
  void AfterAnswer(Connection& c, Clock::time_point now);
  void Refuse(Connection& c, int status, Clock::time_point now);
  void Drain(Connection& c);
  void TakeFinished(Clock::time_point now);
  void Expire(Clock::time_point now);
  void BeginStop();

  GuardedHttpServer& server_;
  const ConnectionLimits& limits_;
  const TlsContext tls_;
  std::uint64_t nextSerial_ = 0;
  int listener_;
  std::size_t maxConnections_;
  int epoll_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  bool stopped_ = false;  // BeginStop ran
  std::optional<Clock::time_point> acceptPausedUntil_;
  Clock::time_point nextExpiry_ = Clock::time_point::max();
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, std::size_t> perPeer_;
  std::unique_ptr<httplib::ThreadPool> pool_;
  std::mutex doneMutex_;
  std::vector<Done> done_;
};

void GuardedHttpServer::Loop::Accept(Clock::time_point now) {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
        acceptPausedUntil_ = now + kAcceptPause;
        nextExpiry_ = std::min(nextExpiry_, *acceptPausedUntil_);
      }
      return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->remoteIp = NumericAddress(address, length, &c->remotePort);
    if (limits_.connectionsPerPeer > 0 && !IsLoopback(address)) {
      const std::string key = PeerKey(c->remoteIp);
      std::size_t& count = perPeer_[key];
      if (count >= limits_.connectionsPerPeer) {
        close(fd);
        continue;
      }
      ++count;
      c->peer = key;
    }
    if (connections_.size() >= maxConnections_ && !MakeRoom()) {
      if (!c->peer.empty() && --perPeer_[c->peer] == 0) perPeer_.erase(c->peer);
      close(fd);
      continue;
    }
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
      c->localIp = NumericAddress(local, localLength, &c->localPort);
    }
    // Answers go out in one write; a request's head and body may come in two.
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (tls_) {
      c->ssl = SSL_new(tls_.get());
      if (c->ssl == nullptr || SSL_set_fd(c->ssl, fd) != 1) {
        if (c->ssl != nullptr) SSL_free(c->ssl);
        if (!c->peer.empty() && --perPeer_[c->peer] == 0) perPeer_.erase(c->peer);
        close(fd);
        continue;
      }
      SSL_set_accept_state(c->ssl);
    }
    c->serial = ++nextSerial_;
    c->waitingSince = now;
    SetDeadline(*c, now + limits_.firstByteTimeout);
    Connection& added = *c;
    connections_.emplace(fd, std::move(c));
    UpdateInterest(added);
  }
}

// Closes the connection that has waited longest for a request, to make room for a new one.
// Connections accepted in one turn share their waiting time: the one accepted first is the older.
bool GuardedHttpServer::Loop::MakeRoom() {
  Connection* oldest = nullptr;
  for (auto& [fd, c] : connections_) {
    if (c->phase != Phase::kWaiting) continue;
    if (oldest == nullptr || c->waitingSince < oldest->waitingSince ||
        (c->waitingSince == oldest->waitingSince && c->serial < oldest->serial)) {
      oldest = c.get();
    }
  }
  if (oldest == nullptr) return false;
  Close(*oldest);
  return true;
}

void GuardedHttpServer::Loop::Read(Connection& c, Clock::time_point now) {
  char chunk[kReadChunk];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const ssize_t got = Receive(c, chunk, sizeof chunk);
    if (got < 0) {
      UpdateInterest(c);
      return;
    }
    if (got == 0) {
      // The peer is gone, or has closed its side before its request was whole: nothing to answer.
      Close(c);
      return;
    }
    if (c.phase == Phase::kWaiting) {
      c.phase = Phase::kReading;
      c.framer.emplace(limits_.request);
      c.continued = false;
      SetDeadline(c, now + limits_.requestTimeout);
    }
    c.in.append(chunk, static_cast<std::size_t>(got));
    const int fd = c.fd;
    Advance(c, now);
    if (connections_.count(fd) == 0 || c.phase != Phase::kReading) return;
  }
}

// Looks whether the request being read is whole (then hands it to a worker) or refused.
void GuardedHttpServer::Loop::Advance(Connection& c, Clock::time_point now) {
  const auto state = c.framer->Scan(c.in);
  if (state == RequestFramer::State::kRefused) {
    Refuse(c, c.framer->RefusalStatus(), now);
    return;
  }
  if (state == RequestFramer::State::kComplete) {
    Dispatch(c);
    return;
  }
  if (c.framer->WantsContinue() && !c.continued) {
    c.continued = true;
    c.out.append(kContinue);
    Flush(c, now);
  }
}

void GuardedHttpServer::Loop::Dispatch(Connection& c) {
  auto request = std::make_shared<std::string>(c.framer->Request(c.in));
  c.in.erase(0, c.framer->Size());
  c.framer.reset();
  c.phase = Phase::kWorking;
  c.deadline = Clock::time_point::max();
  ++c.served;
  const bool last = c.served >= limits_.requestsPerConnection || stopping_;
  c.gone = std::make_shared<std::atomic<bool>>(false);
  UpdateInterest(c);
  pool_->enqueue([this, fd = c.fd, serial = c.serial, gone = c.gone, request, last, remoteIp = c.remoteIp,
                  remotePort = c.remotePort, localIp = c.localIp, localPort = c.localPort] {
    std::string answer;
    const std::function<void(std::string)> sendNow = [this, fd, serial](std::string piece) {
      Finished(fd, serial, std::move(piece), true, true);
    };
    const bool keepOpen =
        server_.Serve(*request, remoteIp, remotePort, localIp, localPort, last, &answer, sendNow, *gone);
    Finished(fd, serial, std::move(answer), keepOpen, false);
  });
}

void GuardedHttpServer::Loop::Flush(Connection& c, Clock::time_point now) {
  while (c.sent < c.out.size()) {
    const ssize_t n = Send(c, c.out.data() + c.sent, c.out.size() - c.sent);
    if (n < 0) break;
    if (n == 0) {
      Close(c);
      return;
    }
    c.sent += static_cast<std::size_t>(n);
    if (c.phase == Phase::kWriting) SetDeadline(c, now + limits_.writeTimeout);
  }
  if (c.sent == c.out.size()) {
    c.out.clear();
    c.sent = 0;
    if (c.phase == Phase::kWriting && c.streaming) {
      c.deadline = Clock::time_point::max();  // the worker's next piece may take its time
    } else if (c.phase == Phase::kWriting) {
      AfterAnswer(c, now);
      return;
    }
  }
  UpdateInterest(c);
}

void GuardedHttpServer::Loop::AfterAnswer(Connection& c, Clock::time_point now) {
  if (c.closeAfterWrite) {
    int unread = 0;
    if (!c.lingerAfterWrite && (ioctl(c.fd, FIONREAD, &unread) != 0 || unread == 0)) {
      Close(c);
      return;
    }
    // Closing with unread bytes would reset the connection and could take the answer with it.
    if (c.ssl != nullptr) {
      ERR_clear_error();
      SSL_shutdown(c.ssl);  // its close_notify, as far as it goes out at once
    }
    shutdown(c.fd, SHUT_WR);
    c.phase = Phase::kLingering;
    c.in.clear();
    SetDeadline(c, now + kLinger);
    UpdateInterest(c);
    return;
  }
  c.phase = Phase::kWaiting;
  c.waitingSince = now;
  SetDeadline(c, now + limits_.idleTimeout);
  if (!c.in.empty()) {
    // The next request came with the last one.
    c.phase = Phase::kReading;
    c.framer.emplace(limits_.request);
    c.continued = false;
    SetDeadline(c, now + limits_.requestTimeout);
    const int fd = c.fd;
    Advance(c, now);
    if (connections_.count(fd) == 0) return;
  }
  if (c.phase == Phase::kWaiting || c.phase == Phase::kReading) UpdateInterest(c);
}

// Answers with a bare status and closes the connection once the answer is out.
void GuardedHttpServer::Loop::Refuse(Connection& c, int status, Clock::time_point now) {
  c.framer.reset();
  c.in.clear();
  c.phase = Phase::kWriting;
  c.closeAfterWrite = true;
  c.lingerAfterWrite = true;
  c.out.append(BareAnswer(status));
  SetDeadline(c, now + limits_.writeTimeout);
  Flush(c, now);
}

void GuardedHttpServer::Loop::Drain(Connection& c) {
  char chunk[kReadChunk];
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const ssize_t got = recv(c.fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0 || (c.dropped += static_cast<std::size_t>(got)) > kLingerBytes) {
      Close(c);
      return;
    }
  }
}

void GuardedHttpServer::Loop::TakeFinished(Clock::time_point now) {
  std::vector<Done> done;
  {
    std::lock_guard lock(doneMutex_);
    done.swap(done_);
  }
  for (Done& d : done) {
    const auto it = connections_.find(d.fd);
    if (it == connections_.end() || it->second->serial != d.serial) continue;
    Connection& c = *it->second;
    // A piece of a streamed answer keeps the deadline of what waits before it.
    if (!d.partial || c.sent == c.out.size()) SetDeadline(c, now + limits_.writeTimeout);
    c.phase = Phase::kWriting;
    c.streaming = d.partial;
    if (!d.partial) {
      c.closeAfterWrite = !d.keepOpen || stopping_;
      c.lingerAfterWrite = false;
    }
    c.out.append(d.answer);
    Flush(c, now);
  }
}

void GuardedHttpServer::Loop::Expire(Clock::time_point now) {
  nextExpiry_ = Clock::time_point::max();
  if (acceptPausedUntil_) {
    if (*acceptPausedUntil_ <= now) {
      acceptPausedUntil_.reset();
      if (!stopped_) Watch(listener_, EPOLLIN);
    } else {
      nextExpiry_ = *acceptPausedUntil_;
    }
  }
  std::vector<int> due;
  for (auto& [fd, c] : connections_) {
    if (c->deadline <= now) {
      due.push_back(fd);
    } else {
      nextExpiry_ = std::min(nextExpiry_, c->deadline);
    }
  }
  for (const int fd : due) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) continue;
    Connection& c = *it->second;
    if (c.phase == Phase::kReading) {
      Refuse(c, 408, now);  // part of a request came, but not all of it in time
    } else {
      Close(c);  // silent, or not taking its answer, or done lingering
    }
  }
}

void GuardedHttpServer::Loop::BeginStop() {
  stopped_ = true;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
  close(listener_);
  listener_ = -1;
  std::vector<int> idle;
  for (auto& [fd, c] : connections_) {
    if (c->phase == Phase::kWorking || c->phase == Phase::kWriting) {
      c->closeAfterWrite = true;
      if (c->streaming && c->gone) *c->gone = true;  // a stream has no end of its own
    } else {
      idle.push_back(fd);
    }
  }
  for (const int fd : idle) Close(*connections_.at(fd));
}

void GuardedHttpServer::Loop::Run() {
  pool_ = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(std::max(1, limits_.workers)));
  std::vector<epoll_event> events(256);
  for (;;) {
    Clock::time_point now = Clock::now();
    if (stopping_ && !stopped_) BeginStop();
    if (stopped_ && connections_.empty()) break;
    if (nextExpiry_ <= now) Expire(now);
    int wait = 1000;
    if (nextExpiry_ != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextExpiry_ - now).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, 1000));
    }
    const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), wait);
    if (ready < 0 && errno != EINTR) break;
    now = Clock::now();
    for (int i = 0; i < ready; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
      if (fd == wake_) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        TakeFinished(now);
        continue;
      }
      if (fd == listener_) {
        if (!stopping_) Accept(now);
        continue;
      }
      const auto it = connections_.find(fd);
      if (it == connections_.end()) continue;
      Connection& c = *it->second;
      if (c.streaming && (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
        Close(c);  // nobody reads the stream any more
        continue;
      }
      if ((what & EPOLLOUT) != 0 && c.tlsWantsWrite && (c.phase == Phase::kWaiting || c.phase == Phase::kReading)) {
        Read(c, now);
        if (connections_.count(fd) == 0) continue;
      }
      if ((what & EPOLLOUT) != 0 && c.sent < c.out.size()) {
        Flush(c, now);
        if (connections_.count(fd) == 0) continue;
      }
      if ((what & EPOLLIN) != 0 && c.tlsWantsRead && c.phase == Phase::kWriting) {
        Flush(c, now);
        if (connections_.count(fd) == 0) continue;
      }
      if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
        if (c.phase == Phase::kWaiting || c.phase == Phase::kReading) {
          Read(c, now);
        } else if (c.phase == Phase::kLingering) {
          Drain(c);
        } else if ((what & (EPOLLERR | EPOLLHUP)) != 0) {
          Close(c);  // gone while its answer was being written
        }
      }
    }
  }
  pool_->shutdown();
  pool_.reset();
}

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : limits_(limits) {
  // The Keep-Alive header the library writes tells the peer these limits.
  set_keep_alive_timeout(
      static_cast<time_t>(std::chrono::ceil<std::chrono::seconds>(limits_.idleTimeout).count()));
  set_keep_alive_max_count(limits_.requestsPerConnection);
  set_payload_max_length(limits_.request.maxBody);
}

GuardedHttpServer::~GuardedHttpServer() = default;

TlsContext MakeTlsContext(const std::string& certFile, const std::string& keyFile, std::string* error) {
  const auto fail = [&](const std::string& why) -> TlsContext {
    if (error) *error = why;
    return nullptr;
  };
  for (const std::string* file : {&certFile, &keyFile}) {
    std::FILE* f = std::fopen(file->c_str(), "rb");
    if (f == nullptr) return fail("cannot read " + *file + ": " + std::strerror(errno));
    std::fclose(f);
  }
  TlsContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) return fail("no TLS context could be made");
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // The loop hands the rest of an answer on after a short write, from a buffer that may have moved.
  SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A key under a passphrase is refused instead of asked for on a terminal nobody watches.
  SSL_CTX_set_default_passwd_cb(context.get(), [](char*, int, int, void*) { return 0; });
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1) {
    return fail(certFile + " holds no PEM certificate");
  }
  ERR_clear_error();
  if (SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return fail(keyFile + " holds no PEM private key (or one under a passphrase)");
  }
  ERR_clear_error();
  if (SSL_CTX_check_private_key(context.get()) != 1) {
    return fail("the key in " + keyFile + " is not the one of the certificate in " + certFile);
  }
  ERR_clear_error();
  return context;
}

void GuardedHttpServer::UseTls(TlsContext context) {
  // TLS writes to the socket with write(2), which has no MSG_NOSIGNAL: a peer gone mid-answer must
  // not end the process. (The library's own server ignores the signal likewise.)
  std::signal(SIGPIPE, SIG_IGN);
  tls_ = std::move(context);
}

int GuardedHttpServer::Listen(const std::string& host, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0) {
    if (error) *error = gai_strerror(failed);
    return -1;
  }
  int listener = -1;
  std::string problem = "no address";
  for (addrinfo* at = found; at != nullptr && listener < 0; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    // Address reuse for quick restarts, but not port sharing: a second service on a busy port
    // must fail instead of silently splitting the clients.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (at->ai_family == AF_INET6) {
      int no = 0;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, ListenBacklog()) == 0) {
      listener = fd;
    } else {
      problem = std::strerror(errno);
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    if (error) *error = problem;
    return -1;
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int bound = 0;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    NumericAddress(address, length, &bound);
  }
  loop_ = std::make_unique<Loop>(*this, listener);
  // The library ends a chunked answer once this is invalid: Shutdown makes it so.
  svr_sock_ = listener;
  return bound;
}

void GuardedHttpServer::Run() {
  if (loop_) loop_->Run();
}

void GuardedHttpServer::Shutdown() {
  svr_sock_ = INVALID_SOCKET;
  if (loop_) loop_->Stop();
}

bool GuardedHttpServer::Serve(const std::string& request, const std::string& remoteIp, int remotePort,
                              const std::string& localIp, int localPort, bool lastOnConnection, std::string* answer,
                              const std::function<void(std::string)>& sendNow, const std::atomic<bool>& gone) {
  BufferStream stream(request, remoteIp, remotePort, localIp, localPort, sendNow, gone);
  bool closed = false;
  bool ok = false;
  try {
    ok = process_request(stream, lastOnConnection, closed, nullptr);
  } catch (...) {
    ok = false;  // handlers' own exceptions are answered 500 by the library; this is anything else
  }
  *answer = stream.TakeAnswer();
  return ok && !closed && !lastOnConnection;
}

}  // namespace tallowby::server
