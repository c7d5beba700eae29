// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cpp-httplib server on a free loopback port for the cases where ordinary HTTP handling is
// enough: routes are installed before it starts and it stops when the object goes away.
//
// Only the routes function sees httplib::Server, so this header does not pull in <httplib.h>; a
// test file that installs routes includes it itself.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace tallowby::transport::testing {

class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(std::string_view path) const { return "http://" + HostPort() + std::string(path); }

 private:
  struct Running;
  std::unique_ptr<Running> running_;
  int port_ = 0;
};

}  // namespace tallowby::transport::testing
