// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/fake_accounts.h"

#include "gamedata/notices.h"

namespace tallowby::panel::testing {

// Builds a logged-in account whose other parts are default objects rather than null pointers, so
// readers can dereference them.
std::shared_ptr<const gamedata::AccountSnapshot> MakeSnapshot(const std::string& qq, std::uint64_t version,
                                                              gamedata::RecentLines lines,
                                                              gamedata::SnapshotNotices notices) {
  using namespace gamedata;
  auto s = std::make_shared<AccountSnapshot>();
  s->version = version;
  s->account = std::make_shared<const SnapshotAccount>(SnapshotAccount{qq, LoginState::kLoggedIn});
  s->profile = std::make_shared<const SnapshotProfile>();
  s->boxes = std::make_shared<const BoxesState>();
  s->stoves = std::make_shared<const StovesState>();
  s->market = std::make_shared<const MarketOffer>();
  s->settings = std::make_shared<const SnapshotSettings>();
  // Read before `lines` is moved from on the next line. An empty log gives 0, so the first
  // appended line gets number 1.
  s->lastLogSequence = lines.empty() ? 0 : lines.back().sequence;
  s->log = std::make_shared<const RecentLines>(std::move(lines));
  s->notices = std::make_shared<const SnapshotNotices>(std::move(notices));
  s->goal = std::make_shared<const goal::GoalProgress>();
  return s;
}

// The snapshot must not be null, since AppendLine and OpenNotice dereference it. A repeated
// account number adds a second entry, and later changes reach both.
void FakeAccounts::Add(std::string qq, RunState state, std::shared_ptr<const gamedata::AccountSnapshot> snapshot) {
  const std::lock_guard lock(mutex_);
  accounts_.push_back({std::move(qq), state, std::move(snapshot)});
}

// Replaces the snapshot instead of editing it: the copy shares the unchanged parts, and readers
// holding the old pointer still see the old version. With last sequence 7, the new line gets 8. An
// unknown account changes nothing.
void FakeAccounts::AppendLine(const std::string& qq, const std::string& text) {
  const std::lock_guard lock(mutex_);
  for (AccountView& view : accounts_) {
    if (view.qq != qq) continue;
    auto next = std::make_shared<gamedata::AccountSnapshot>(*view.snapshot);
    ++next->version;
    auto lines = *next->log;
    lines.push_back({next->lastLogSequence + 1, text});
    next->lastLogSequence = lines.back().sequence;
    next->log = std::make_shared<const gamedata::RecentLines>(std::move(lines));
    view.snapshot = next;
  }
}

// Copies and replaces as AppendLine does, but leaves the log and its sequence alone. The notice
// text contains markup, which a page must show as plain text.
void FakeAccounts::OpenNotice(const std::string& qq, gamedata::NoticeCause cause) {
  const std::lock_guard lock(mutex_);
  for (AccountView& view : accounts_) {
    if (view.qq != qq) continue;
    auto next = std::make_shared<gamedata::AccountSnapshot>(*view.snapshot);
    ++next->version;
    auto notices = *next->notices;
    notices.push_back({cause, gamedata::Notices::Title(cause), "<b>text</b>"});
    next->notices = std::make_shared<const gamedata::SnapshotNotices>(std::move(notices));
    view.snapshot = next;
  }
}

void FakeAccounts::SetCaptcha(const std::string& qq, std::string image) {
  const std::lock_guard lock(mutex_);
  captchas_[qq] = std::move(image);
}

std::vector<AccountView> FakeAccounts::Accounts() const {
  const std::lock_guard lock(mutex_);
  return accounts_;
}

// No value means no captcha is waiting, which differs from an empty image.
std::optional<std::string> FakeAccounts::CaptchaImage(const std::string& qq) const {
  const std::lock_guard lock(mutex_);
  const auto found = captchas_.find(qq);
  if (found == captchas_.end()) return std::nullopt;
  return found->second;
}

// Recorded even when no captcha waits. The code is not checked: the first answer removes the image
// and returns true, a second returns false.
bool FakeAccounts::AnswerCaptcha(const std::string& qq, const std::string& code) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("captcha " + qq + " " + code);
  return captchas_.erase(qq) > 0;
}

// The call is recorded whether or not the task is taken; neither path runs it.
bool FakeAccounts::Post(const std::string& qq, std::function<void(app::Client&)> task) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("post " + qq);
  if (!keepPosts_) return false;
  posted_.push_back(std::move(task));
  return true;
}

void FakeAccounts::KeepPosts() {
  const std::lock_guard lock(mutex_);
  keepPosts_ = true;
}

void FakeAccounts::DropPosts() {
  // Declared outside the locked block so the tasks are destroyed after the mutex is released. A
  // destructor of something they captured could call back into this object and would otherwise
  // deadlock.
  std::vector<std::function<void(app::Client&)>> dropped;
  {
    const std::lock_guard lock(mutex_);
    dropped.swap(posted_);
  }
}

std::vector<std::string> FakeAccounts::Calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace tallowby::panel::testing
