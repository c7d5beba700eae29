// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/running_accounts.h"

#include <fstream>
#include <iterator>

namespace tallowby::headless {
namespace {

// A captcha image is a few kilobytes; anything far larger is no image of ours.
constexpr std::uintmax_t kMaxCaptchaBytes = 1 << 20;

// A starting run counts as waiting for a captcha as soon as its account has an open question at
// the desk; in the other phases `waitingForInput` changes nothing.
panel::RunState StateOf(const AccountRun& run, bool waitingForInput) {
  switch (run.Phase()) {
    case AccountPhase::kStarting:
      return waitingForInput ? panel::RunState::kWaitingForCaptcha : panel::RunState::kStarting;
    case AccountPhase::kLoggedIn:
      return panel::RunState::kLoggedIn;
    case AccountPhase::kWaitingForLogin:
      return panel::RunState::kWaitingForCaptcha;
    case AccountPhase::kStopped:
      return panel::RunState::kStopped;
  }
  return panel::RunState::kStopped;
}

}  // namespace

std::optional<std::filesystem::path> NewestCaptchaFile(const std::filesystem::path& stem) {
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newestTime{};
  for (const char* extension : {".gif", ".png", ".jpg", ".img"}) {
    std::filesystem::path file = stem;
    file += extension;
    std::error_code error;
    // The error_code overload reports a missing file through `error` instead of throwing, so an
    // extension that was not written is skipped.
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) continue;
    // Only a strictly newer file replaces the pick, so on equal times the earlier extension in the
    // list wins.
    if (!newest || time > newestTime) {
      newest = file;
      newestTime = time;
    }
  }
  return newest;
}

AccountRun* RunningAccounts::Find(const std::string& qq) const {
  for (const auto& run : runs_) {
    if (run->Settings().account == qq) return run.get();
  }
  return nullptr;
}

std::vector<panel::AccountView> RunningAccounts::Accounts() const {
  std::vector<panel::AccountView> accounts;
  for (const auto& run : runs_) {
    // A run without an account is listed under an empty name, but Find never matches it: an empty
    // optional differs from every string, even "".
    const std::string qq = run->Settings().account.value_or("");
    accounts.push_back({qq, StateOf(*run, desk_.Waiting(qq)), run->Latest()});
  }
  return accounts;
}

std::optional<std::string> RunningAccounts::CaptchaImage(const std::string& qq) const {
  const AccountRun* run = Find(qq);
  // An image is given out only while the question is open, so a file left from an earlier login is
  // not shown.
  if (!run || !desk_.Waiting(qq)) return std::nullopt;
  const auto file = NewestCaptchaFile(run->Settings().captchaStem);
  std::error_code error;
  // `error` must be read after file_size has run, which the order of the || operands ensures.
  if (!file || std::filesystem::file_size(*file, error) > kMaxCaptchaBytes || error) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes;
}

bool RunningAccounts::AnswerCaptcha(const std::string& qq, const std::string& code) {
  // Find comes first, so a question from an account outside `runs_` cannot be answered here.
  return Find(qq) && desk_.Answer(qq, code);
}

bool RunningAccounts::Post(const std::string& qq, std::function<void(app::Client&)> task) {
  AccountRun* run = Find(qq);
  return run && run->Post(std::move(task));
}

}  // namespace tallowby::headless
