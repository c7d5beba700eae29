// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cpp-httplib's router and request parser behind the service's own connection handling, so that
// no peer can hold a worker by being slow or idle:
//
// - one thread (an epoll loop) accepts connections and reads every request until it is whole:
//   its head within size limits, then its body by its length or its chunked framing
//   (RequestFramer). Only whole requests go to the `workers`, which parse and route them with the
//   library and write the answer into memory; the loop sends it. A worker never waits for a peer.
// - a request whose length could be read two ways is refused with 400 and its connection closed;
//   a head past the limits gets 431, a body past its limit 413;
// - a new connection must start its request within `firstByteTimeout`, a kept-alive one its next
//   request within `idleTimeout`; the head and body of a request must arrive within
//   `requestTimeout` from its first byte (408 once part of it came);
// - at most `maxConnections` connections are open; a new one beyond them takes the place of the
//   idle connection that has waited longest, or is closed at once when none is idle. A peer
//   address outside loopback (an IPv6 /64) may hold `connectionsPerPeer` of them.
// - the listen queue is as long as the system allows.
// - with a TLS context (UseTls) every connection speaks TLS, handshake and all on the loop (the
//   handshake must be done within `firstByteTimeout` too);
// - an answer with chunked framing (a handler's chunked content provider: an event stream) goes
//   out as the provider writes it; its worker is held until the provider ends, which it is told
//   (the stream is no longer writable) once its peer is gone, too slow or the server stops.
//
// Routes and handlers are set on it as on any httplib::Server; Listen and Run replace the
// library's bind and listen.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/request_head.h"

struct ssl_ctx_st;

namespace tallowby::server {

using TlsContext = std::shared_ptr<ssl_ctx_st>;

// A TLS server context (TLS 1.2 or newer) from PEM files: a certificate (or a chain, the server's
// first) and its private key. Null, with the reason naming the file, when a file cannot be read,
// holds no PEM of its kind (a key protected by a passphrase included: nobody is there to type it),
// or the key is not the certificate's.
TlsContext MakeTlsContext(const std::string& certFile, const std::string& keyFile, std::string* error);

struct ConnectionLimits {
  std::chrono::milliseconds requestTimeout{10000};   // head and body of one request, from its first byte
  std::chrono::milliseconds firstByteTimeout{2000};  // a new connection that has sent nothing
  std::chrono::milliseconds idleTimeout{1000};       // between requests on a kept-alive connection
  std::chrono::milliseconds writeTimeout{5000};      // an answer that the peer takes nothing of
  std::size_t requestsPerConnection = 100;
  RequestLimits request;
  int workers = 32;
  std::size_t maxConnections = 4096;
  std::size_t connectionsPerPeer = 32;  // peers outside loopback; 0: no limit
};

class GuardedHttpServer : public httplib::Server {
 public:
  explicit GuardedHttpServer(ConnectionLimits limits);
  ~GuardedHttpServer() override;

  // Every connection speaks TLS with this context; before Listen.
  void UseTls(TlsContext context);
  // Binds and listens on host:port (port 0: a free one). The bound port, or -1 with the reason.
  int Listen(const std::string& host, int port, std::string* error);
  // Serves until Shutdown; on a thread of its own. Answers of requests being served when it is
  // called are still sent; connections waiting for a request are closed.
  void Run();
  void Shutdown();

 private:
  class Loop;
  friend class Loop;

  // A whole request through the library's parser and routes; the answer goes to `answer`. False
  // when the connection must close after it.
  // A chunked answer is handed to `sendNow` piece by piece instead; `gone` tells that nobody takes
  // it any more.
  bool Serve(const std::string& request, const std::string& remoteIp, int remotePort, const std::string& localIp,
             int localPort, bool lastOnConnection, std::string* answer,
             const std::function<void(std::string)>& sendNow, const std::atomic<bool>& gone);

  ConnectionLimits limits_;
  TlsContext tls_;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tallowby::server
