// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client core against a real local game service on a free loopback port: a fixed captcha,
// test control on, the service clock standing at noon, a fresh data directory, and services that
// record message boxes instead of showing them. The login window's modal wait runs `loginScript`.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/client.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "settings/scratch_dir.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "transport/http_client.h"

namespace tallowby::e2e {

inline constexpr char kCode[] = "K7PX";

struct Message {
  std::string text;
  std::string title;
};

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lets a suite change the service's options (refine times, say) before the service starts.
  virtual void ConfigureService(server::ServerOptions&) {}

  app::Client& NewClient();
  // The same with options of the test's own (the data directory is the fixture's).
  app::Client& NewClient(app::ClientOptions options);

  std::string HostPort() const { return "127.0.0.1:" + std::to_string(server_->Port()); }

  // A loopback-only control call of the service; true on HTTP 200.
  bool Control(const std::string& path, const std::string& form);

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

  static std::int64_t NoonToday();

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
