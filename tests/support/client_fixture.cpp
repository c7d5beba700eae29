// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/client_fixture.h"

#include <httplib.h>

namespace tallowby::e2e {

void ClientFixture::SetUp() {
  server::ServerOptions options;
  options.captcha = kCode;
  options.seed = 7;
  options.seedGiven = true;
  options.testControl = true;
  options.fixedTime = NoonToday();
  ConfigureService(options);
  server_ = std::make_unique<server::GameServer>(options);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  transport::SetHosts(transport::HostConfigForServer(HostPort()));
  transport::ClearCookies();

  saved_ = runtime::CurrentServices();
  runtime::Services& services = runtime::CurrentServices();
  services.messageBox = [this](const std::string& text, const std::string& title) {
    messages_.push_back({text, title});
  };
  // Only the login window gets the script; any other modal window (an update offer) returns at once.
  services.openModal = [this](ui::Window& window, ui::Window*) {
    // client_ is read when the window opens, not when this is set up, so a script runs only for
    // the client NewClient made last.
    if (loginScript && &window == client_->LoginWindow()) loginScript(*client_->LoginWindow());
  };
  services.open = [](ui::Window&, ui::Window*) {};
  services.exitProcess = [this](int code) { exitCodes_.push_back(code); };
  services.sleep = [](int) {};
}

void ClientFixture::TearDown() {
  // The replacements capture this fixture, so they must not stay installed after it is gone.
  runtime::CurrentServices() = saved_;
  client_.reset();
  server_->Stop();
}

app::Client& ClientFixture::NewClient() { return NewClient(app::ClientOptions{}); }

app::Client& ClientFixture::NewClient(app::ClientOptions options) {
  options.dataDir = dir_.Path();
  // A second call destroys the earlier client, and references to it end there.
  client_ = std::make_unique<app::Client>(std::move(options));
  return *client_;
}

bool ClientFixture::Control(const std::string& path, const std::string& form) {
  httplib::Client peer("127.0.0.1", server_->Port());
  auto result = peer.Post(path.c_str(), form, "application/x-www-form-urlencoded");
  return result && result->status == 200;
}

std::int64_t ClientFixture::NoonToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_min = local.tm_sec = 0;
  // Lets mktime work out whether daylight saving applies at noon.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace tallowby::e2e
