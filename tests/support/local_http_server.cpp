// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/local_http_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tallowby::transport::testing {

struct LocalHttpServer::Running {
  httplib::Server server;
  std::thread thread;
};

LocalHttpServer::LocalHttpServer(const std::function<void(httplib::Server&)>& routes)
    : running_(std::make_unique<Running>()) {
  httplib::Server& server = running_->server;
  routes(server);
  port_ = server.bind_to_any_port("127.0.0.1");
  running_->thread = std::thread([&server] { server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so wait for it before handing the server out.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
  running_->server.stop();
  running_->thread.join();
}

}  // namespace tallowby::transport::testing
