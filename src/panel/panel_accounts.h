// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web control panel sees of the accounts a program runs, and what it may ask of them.
// The program that runs the accounts implements it; the panel calls it from its own threads, so
// every member must be safe to call from any thread and must never wait for an account's loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/account_snapshot.h"

namespace tallowby::app {
class Client;
}

namespace tallowby::panel {

// Where an account's run stands.
enum class RunState {
  kStarting,          // before its first login
  kLoggedIn,          // running
  kWaitingForCaptcha, // its login (first or renewed) waits for a captcha code
  kStopped,           // its run ended
};

struct AccountView {
  std::string qq;  // the account number (UTF-8 digits)
  RunState state = RunState::kStarting;
  // The latest snapshot; null before the run has published one.
  std::shared_ptr<const gamedata::AccountSnapshot> snapshot;
};

class PanelAccounts {
 public:
  virtual ~PanelAccounts() = default;

  // Every account the program runs, in the order it was given.
  virtual std::vector<AccountView> Accounts() const = 0;

  // The captcha image the account's login waits on (the image file's bytes); nothing when it waits
  // for none.
  virtual std::optional<std::string> CaptchaImage(const std::string& qq) const = 0;

  // Answers the captcha question the account waits on; false when it waits for none.
  virtual bool AnswerCaptcha(const std::string& qq, const std::string& code) = 0;

  // Runs `task` with the account's client core on the account's own loop at its next turn; false
  // when no such account runs (or its run has ended).
  virtual bool Post(const std::string& qq, std::function<void(app::Client&)> task) = 0;
};

}  // namespace tallowby::panel
