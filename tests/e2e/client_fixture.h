#pragma once
// The client core against a real local game service on a free loopback port: a fixed captcha,
// test control on, the service clock standing at noon, a fresh data directory, and services that
// record message boxes instead of showing them. The login window's modal wait runs `loginScript`.

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/client.h"
#include "server/game_server.h"
#include "settings/scratch_dir.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "runtime/services.h"

namespace tallowby::e2e {

inline constexpr char kCode[] = "K7PX";

struct Message {
  std::string text;
  std::string title;
};

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    server::ServerOptions options;
    options.captcha = kCode;
    options.seed = 7;
    options.seedGiven = true;
    options.testControl = true;
    options.fixedTime = NoonToday();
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
    services.openModal = [this](ui::Window&, ui::Window*) {
      if (loginScript) loginScript(*client_->LoginWindow());
    };
    services.open = [](ui::Window&, ui::Window*) {};
    services.exitProcess = [this](int code) { exitCodes_.push_back(code); };
    services.sleep = [](int) {};
  }

  void TearDown() override {
    runtime::CurrentServices() = saved_;
    client_.reset();
    server_->Stop();
  }

  app::Client& NewClient() {
    client_ = std::make_unique<app::Client>(app::ClientOptions{dir_.Path()});
    return *client_;
  }

  std::string HostPort() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  // A loopback-only control call of the service; true on HTTP 200.
  bool Control(const std::string& path, const std::string& form) {
    httplib::Client peer("127.0.0.1", server_->Port());
    auto result = peer.Post(path.c_str(), form, "application/x-www-form-urlencoded");
    return result && result->status == 200;
  }

  // Types like a user: character by character into the code box, so the automatic login fires
  // exactly as it would from the keyboard.
  static void Type(ui::EditBox& box, const std::string& typed) {
    for (std::size_t n = 1; n <= typed.size(); ++n) box.SetText(typed.substr(0, n));
  }

  static std::function<void(ui::LoginWindow&)> TypeLogin(std::string qq, std::string password, std::string code,
                                                        bool save = false) {
    return [=](ui::LoginWindow& login) {
      login.account.SetText(qq);
      login.password.SetText(password);
      login.saveAccount.SetChecked(save);
      Type(login.code, code);
    };
  }

  static std::int64_t NoonToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
  }

  std::function<void(ui::LoginWindow&)> loginScript;
  std::vector<Message> messages_;
  std::vector<int> exitCodes_;
  testing::ScratchDir dir_;
  std::unique_ptr<server::GameServer> server_;
  std::unique_ptr<app::Client> client_;

 private:
  runtime::Services saved_;
};

}  // namespace tallowby::e2e
