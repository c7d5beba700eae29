// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "text/text.h"

namespace tallowby::transport::testing {
namespace {

// Serves scripted answers on a loopback port and keeps the raw bytes of each request. One thread
// runs Serve, which accepts a connection and hands it to Handle; that reads the request, runs the
// script and queues the bytes, and NextRequest takes them out on the test's thread. The mutex
// guards the queue and the stop flag. Connections are handled one after another, so a long script
// delays both the next client and the destructor.
constexpr int kIdleLimitMs = 5000;

// Reads what is available within `timeoutMs`; false at end of data, on error or on time-out.
bool ReadSome(int fd, std::string& into, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::size_t DeclaredBodySize(std::string_view head) {
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:" is
  // not taken for it. The 17 below is the length of the text searched for.
  const int at = text::FindNoCase(head, "\r\nContent-Length:");
  if (at == text::kNotFound) return 0;
  return static_cast<std::size_t>(text::ToInt64(text::From(head, at + 17)));
}

}  // namespace

void RawConnection::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the test
    // process. One call may take only part of the bytes, hence the loop.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RawConnection::Close() {
  if (fd_ < 0) return;
  close(fd_);
  // With -1 here a second Close and a later Send do nothing.
  fd_ = -1;
}

RawHttpServer::RawHttpServer(Script script) : script_(std::move(script)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  // The socket is listening before the constructor returns, so a client can connect at once, even
  // before the thread first accepts.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 8) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The thread must be finished before the listening socket is closed, because Serve still polls
  // it.
  thread_.join();
  close(listenFd_);
}

RawHttpServer::Script RawHttpServer::Answer(std::string response) {
  return [response = std::move(response)](RawConnection& connection) { connection.Send(response); };
}

std::string RawHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string RawHttpServer::NextRequest() {
  std::unique_lock lock(mutex_);
  // The predicate also covers a request queued before this call. After 5 seconds without one the
  // result is empty.
  if (!finished_.wait_for(lock, std::chrono::milliseconds(kIdleLimitMs), [this] { return !requests_.empty(); })) {
    return {};
  }
  std::string request = std::move(requests_.front());
  requests_.pop_front();
  return request;
}

void RawHttpServer::Serve() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{listenFd_, POLLIN, 0};
    // The short wait bounds how long an idle server takes to notice the stop flag.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd >= 0) Handle(fd);
  }
}

// Answers once the head and its declared body are in, then keeps reading until the client closes,
// so that anything sent after the declared body is recorded as well.
void RawHttpServer::Handle(int fd) {
  std::string received;
  while (text::Find(received, "\r\n\r\n") == text::kNotFound) {
    if (!ReadSome(fd, received, kIdleLimitMs)) break;
  }
  const int headEnd = text::Find(received, "\r\n\r\n");
  if (headEnd != text::kNotFound) {
    // The script must not answer while the body is still arriving. If the client stops sending,
    // the loop ends and the script runs with what came.
    const std::size_t wanted = static_cast<std::size_t>(headEnd) + 3 + DeclaredBodySize(received.substr(0, headEnd + 1));
    while (received.size() < wanted && ReadSome(fd, received, kIdleLimitMs)) {
    }
  }
  RawConnection connection(fd);
  script_(connection);
  if (!connection.closed()) {
    while (ReadSome(fd, received, kIdleLimitMs)) {
    }
    connection.Close();
  }
  // Queued only after the connection is closed, so NextRequest hands out a complete record.
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(received));
  finished_.notify_all();
}

RawRequest ParseRawRequest(std::string_view raw) {
  RawRequest request;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  // Without a blank line the whole text counts as head and the body stays empty.
  const std::string_view head = raw.substr(0, headEnd);
  if (headEnd != std::string_view::npos) request.body = std::string(raw.substr(headEnd + 4));
  std::vector<std::string> lines = text::Split(head, "\r\n");
  if (lines.empty()) return request;
  request.requestLine = lines.front();
  request.headers.assign(lines.begin() + 1, lines.end());
  return request;
}

std::string HttpAnswer(std::string_view body, std::string_view status, std::string_view extraHeaders) {
  std::string answer = "HTTP/1.1 " + std::string(status) + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += "Connection: close\r\n";
  // Each extra line must bring its own line break, because the next append is the blank line that
  // ends the head.
  answer += extraHeaders;
  answer += "\r\n";
  answer += body;
  return answer;
}

}  // namespace tallowby::transport::testing
