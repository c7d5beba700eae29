// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback HTTP server that sees the wire: it records the exact bytes each client sent (header
// lines in their order, a body that should not be there) and answers with whatever bytes the test
// scripts, including answers cut short or sent slowly. One connection at a time.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tallowby::transport::testing {

// The server's side of one accepted connection, handed to the test's script.
class RawConnection {
 public:
  explicit RawConnection(int fd) : fd_(fd) {}
  void Send(std::string_view bytes);
  // Ends the connection at once instead of waiting for the client to close it.
  void Close();
  bool closed() const { return fd_ < 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class RawHttpServer {
 public:
  using Script = std::function<void(RawConnection&)>;

  explicit RawHttpServer(Script script);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // A script that sends `response` whole.
  static Script Answer(std::string response);

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;

  // Everything the client of the next finished connection sent, until it closed; empty when no
  // connection finished within a few seconds.
  std::string NextRequest();

 private:
  void Serve();
  void Handle(int fd);

  Script script_;
  int listenFd_ = -1;
  int port_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::string> requests_;
  std::thread thread_;
};

// A request split at its line ends: the request line, each header line (without "\r\n"), and
// the bytes after the blank line.
struct RawRequest {
  std::string requestLine;
  std::vector<std::string> headers;
  std::string body;
};
RawRequest ParseRawRequest(std::string_view raw);

// A complete HTTP/1.1 answer with a Content-Length and "Connection: close".
std::string HttpAnswer(std::string_view body, std::string_view status = "200 OK",
                       std::string_view extraHeaders = "");

}  // namespace tallowby::transport::testing
