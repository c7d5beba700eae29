// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback TCP proxy between an HTTP client and one upstream port: the bytes pass unchanged both
// ways (or wait, while the proxy is held), and every request the client sends is kept whole (request line, header lines, the blank
// line and the body its Content-Length announces), byte for byte, in the order they arrived.
//
// A request is kept before its last byte is passed on, so a client that waits for each answer
// before it sends the next request finds its requests in the order it sent them.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tallowby::testing {

class RecordingProxy {
 public:
  explicit RecordingProxy(int upstreamPort);
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  // While held, no byte of a request goes on (the client waits for its answer as behind a stalled
  // peer); released, everything held goes on at once.
  void Hold(bool held) { held_ = held; }

  // The whole requests so far, and then the bytes of any connection that ended inside a request
  // (so a cut-off request shows up rather than vanishing).
  std::vector<std::string> Requests() const;

 private:
  void Accept();
  void Relay(int client);
  // Takes every whole request off the front of `pending`.
  void Keep(std::string& pending);

  int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::vector<std::string> requests_;
};

// The length of the whole HTTP request at the front of `bytes` (its head and the body its
// Content-Length announces); 0 while it is not whole yet.
std::size_t WholeRequestLength(const std::string& bytes);

}  // namespace tallowby::testing
