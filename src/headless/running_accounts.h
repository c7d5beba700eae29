// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The accounts a headless program runs side by side, as the web control panel sees them: their
// runs, their snapshots, the captcha each may wait on (answered through the shared input desk),
// and tasks posted into their loops.

#include <filesystem>
#include <memory>
#include <vector>

#include "headless/account_run.h"
#include "headless/prompt_desk.h"
#include "panel/panel_accounts.h"

namespace tallowby::headless {

class RunningAccounts : public panel::PanelAccounts {
 public:
  // The runs and the desk must outlive this object.
  RunningAccounts(const std::vector<std::unique_ptr<AccountRun>>& runs, PromptDesk& desk) : runs_(runs), desk_(desk) {}

  std::vector<panel::AccountView> Accounts() const override;
  std::optional<std::string> CaptchaImage(const std::string& qq) const override;
  bool AnswerCaptcha(const std::string& qq, const std::string& code) override;
  bool Post(const std::string& qq, std::function<void(app::Client&)> task) override;

 private:
  AccountRun* Find(const std::string& qq) const;

  const std::vector<std::unique_ptr<AccountRun>>& runs_;
  PromptDesk& desk_;
};

// The newest captcha image written for `stem` (stem + ".gif", ".png", ".jpg" or ".img"); nothing
// when there is none.
std::optional<std::filesystem::path> NewestCaptchaFile(const std::filesystem::path& stem);

}  // namespace tallowby::headless
