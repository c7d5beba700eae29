// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PanelAccounts for the panel's tests: accounts whose snapshots the test sets and grows, and a
// record of every call that would have reached an account.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "panel/panel_accounts.h"

namespace tallowby::panel::testing {

// A snapshot with every part set (empty), holding `lines` numbered up to `lastSequence`.
std::shared_ptr<const gamedata::AccountSnapshot> MakeSnapshot(const std::string& qq, std::uint64_t version,
                                                              gamedata::RecentLines lines = {},
                                                              gamedata::SnapshotNotices notices = {});

class FakeAccounts : public PanelAccounts {
 public:
  void Add(std::string qq, RunState state, std::shared_ptr<const gamedata::AccountSnapshot> snapshot);
  // A new version of the account's snapshot with `text` (GB18030) appended to its log.
  void AppendLine(const std::string& qq, const std::string& text);
  // A new version with a notice open.
  void OpenNotice(const std::string& qq, gamedata::NoticeCause cause);
  void SetCaptcha(const std::string& qq, std::string image);

  std::vector<AccountView> Accounts() const override;
  std::optional<std::string> CaptchaImage(const std::string& qq) const override;
  bool AnswerCaptcha(const std::string& qq, const std::string& code) override;
  bool Post(const std::string& qq, std::function<void(app::Client&)> task) override;

  // Every call that asked something of an account: "captcha QQ CODE", "post QQ".
  std::vector<std::string> Calls() const;

  // From now on a posted task is taken (Post answers true) and kept, never run: an account whose
  // loop is busy.
  void KeepPosts();
  // Drops the kept tasks unrun, as a run that ends does.
  void DropPosts();

 private:
  mutable std::mutex mutex_;
  std::vector<AccountView> accounts_;
  std::map<std::string, std::string> captchas_;
  std::vector<std::string> calls_;
  bool keepPosts_ = false;
  std::vector<std::function<void(app::Client&)>> posted_;
};

}  // namespace tallowby::panel::testing
