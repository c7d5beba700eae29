// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web login: captcha, digest, the login form, and the login window's behaviour around them.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/account_store.h"
#include "app/saved_accounts_prefetch.h"
#include "gamedata/game_state.h"
#include "runtime/signal.h"
#include "ui/login_window.h"

namespace tallowby::app {

// The login form body. Typed values are percent-encoded so that nothing typed can add a field;
// a QQ number and an ASCII code pass unchanged.
std::string LoginBody(std::string_view imageCacheHost, std::string_view trimmedAccount, std::string_view digest,
                      std::string_view code);

// Why a ticked 保存帐号 saved nothing, as the message box says it (GBK).
std::string SaveProblemText(AccountStore::Problem problem);

// GETs a new captcha from the web-login host and shows it (an empty answer shows no picture).
void FetchCaptcha(ui::LoginWindow& window);

// Binds a login window to the login: fetch the captcha and list the saved accounts on creation,
// a new captcha on a click of the canvas, a login on 登录 or when the code box holds exactly 4
// bytes, the password filled in when a saved account is chosen, 退出 ending the process and the
// close box refused.
class LoginController {
 public:
  // `afterLogin` runs after a successful login (and saving the account), before the window closes.
  LoginController(ui::LoginWindow& window, gamedata::GameSession& session, AccountStore store,
                  std::function<void()> afterLogin);
  LoginController(const LoginController&) = delete;
  LoginController& operator=(const LoginController&) = delete;

  // The window's creation: ensure the store, fetch a captcha, list the saved accounts. With a
  // prefetch, the store was ensured and listed by it (started earlier, on a worker thread).
  void Created(SavedAccountsPrefetch* prefetch = nullptr);
  // Runs after every successful login, before the account is saved, with the trimmed QQ number
  // it posted and the password (the game service of this process binds it; see PasswordBinder).
  void SetPasswordBinder(std::function<void(std::string_view loginName, std::string_view password)> binder) {
    bindPassword_ = std::move(binder);
  }

  // One login attempt with what the boxes hold now. True on success.
  bool LogIn();
  // A new captcha.
  void RefreshCaptcha();

  // True while one of this controller's requests is waiting for its answer (window events run
  // meanwhile, so the controller must not be destroyed then).
  bool Busy() const { return requestsRunning_ > 0; }

 private:
  void FillPassword();
  // Saves the account of the login that just succeeded; says once why when it cannot.
  void SaveAccount();

  ui::LoginWindow& window_;
  gamedata::GameSession& session_;
  AccountStore store_;
  std::function<void()> afterLogin_;
  std::function<void(std::string_view, std::string_view)> bindPassword_;
  int requestsRunning_ = 0;
  runtime::Connections connections_;
};

}  // namespace tallowby::app
