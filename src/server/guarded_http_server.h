#pragma once
// cpp-httplib's server with its connection handling replaced, so that a slow or hostile peer holds
// a worker only for a bounded time and bounded memory:
//
// - a request's head and body must arrive within `requestTimeout` (the library's own read time-out
//   applies to each read alone, so a peer sending a line every few seconds could keep a worker
//   for ever);
// - the head is read, and bounded in bytes and header lines, before the library's parser sees it
//   (the library limits the length of one line, but not the number of lines, and keeps them all);
//   a head past the limits is answered 431, one that does not arrive in time 408;
// - a kept-alive connection waits at most `idleTimeout` for its next request;
// - requests are served by `workers` threads.
//
// Requests themselves (routing, bodies, answers) are handled by the library as before.

#include <httplib.h>

#include <chrono>
#include <cstddef>

#include "server/request_head.h"

namespace tallowby::server {

struct ConnectionLimits {
  // Head and body of one request, from the connection's start (its first request) or from the
  // request's first byte (later requests on a kept-alive connection).
  std::chrono::milliseconds requestTimeout{10000};
  std::chrono::milliseconds idleTimeout{1000};  // between requests on a kept-alive connection
  std::chrono::milliseconds writeTimeout{5000};  // for each write of an answer
  std::size_t requestsPerConnection = 100;
  HeadLimits head;
  int workers = 32;
};

class GuardedHttpServer : public httplib::Server {
 public:
  explicit GuardedHttpServer(ConnectionLimits limits);

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace tallowby::server
