// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/account_snapshot.h"

#include <utility>

#include "gamedata/game_context.h"
#include "settings/settings_file.h"
#include "text/text.h"

namespace tallowby::gamedata {
namespace {

namespace keys = settings::keys;

// The published part when `live` equals it (no copy), a new part otherwise.
template <typename Part>
std::shared_ptr<const Part> Keep(const std::shared_ptr<const Part>& published, const Part& live, bool& changed) {
  // Compares by value but returns the old pointer, so consecutive snapshots share the parts that
  // did not change. The pointer is null for the first snapshot.
  if (published && *published == live) return published;
  // Only ever set, never cleared, so one flag gathers the changes of all parts of a snapshot.
  changed = true;
  return std::make_shared<const Part>(live);
}

SnapshotSettings ReadSettings(const GameContext& context) {
  SnapshotSettings settings;
  settings.present = context.settings.has_value();
  // Without settings the other fields keep their defaults, and readers tell this case by the flag.
  if (!settings.present) return settings;
  settings.refineOrder = OrderIds(context.Setting(keys::kRefineOrder));
  settings.stealOrder = OrderIds(context.Setting(keys::kStealOrder));
  settings.autoCollect = context.IsOn(keys::kAutoCollect);
  settings.autoSteal = context.IsOn(keys::kAutoSteal);
  settings.autoRefine = context.IsOn(keys::kAutoRefine);
  settings.autoBuy = context.IsOn(keys::kAutoBuy);
  settings.autoDraw = context.IsOn(keys::kAutoDraw);
  settings.useStealFriend = context.IsOn(keys::kUseStealFriend);
  settings.useExchangeAccount = context.IsOn(keys::kUseExchangeAccount);
  settings.stealFriend = context.Setting(keys::kStealFriend);
  return settings;
}

}  // namespace

// Each id must be closed by a bar: "3|5|" gives 3 and 5, and empty text gives an empty list. Order
// and duplicates are kept.
std::vector<std::int64_t> OrderIds(std::string_view order) {
  std::vector<std::int64_t> ids;
  for (std::size_t bar; (bar = order.find('|')) != std::string_view::npos; order.remove_prefix(bar + 1)) {
    ids.push_back(text::ToInt64(order.substr(0, bar)));
  }
  return ids;
}

// Publishes before connecting, so Latest already has a snapshot once construction is done. Log and
// notice signals later republish without reading the settings again.
SnapshotPublisher::SnapshotPublisher(GameContext& context) : context_(context) {
  Publish();
  connections_ += context.log.appended.Connect([this] { Run(Settings::kKeep); });
  connections_ += context.notices.raised.Connect([this](NoticeCause) { Run(Settings::kKeep); });
  connections_ += context.notices.cleared.Connect([this](NoticeCause) { Run(Settings::kKeep); });
}

// The flag is set before publishing so that this very snapshot shows the login. An expired login
// does not clear it; Take derives that state from the active notice.
void SnapshotPublisher::LoggedIn() {
  loggedIn_ = true;
  Publish();
}

void SnapshotPublisher::Publish() { Run(Settings::kRead); }

// Guards against re-entry: a signal raised while a snapshot is being taken only asks for another
// round, instead of building a second one inside the first.
void SnapshotPublisher::Run(Settings settings) {
  if (publishing_) {
    again_ = true;
    return;
  }
  publishing_ = true;
  do {
    // Cleared before the snapshot is taken, so a request that arrives during it is kept and causes
    // another round.
    again_ = false;
    Take(settings);
  } while (again_);
  publishing_ = false;
}

// Builds the next snapshot beside the last one, part by part, and replaces it only if something
// differs. If only a log line was added after version 4, version 5 has a new log but shares its
// boxes, stoves and market with version 4.
void SnapshotPublisher::Take(Settings settings) {
  const GameState& state = context_.state;
  const AccountSnapshot* last = last_.get();
  // The first snapshot is published whatever it holds.
  bool changed = !last;
  auto next = std::make_shared<AccountSnapshot>();

  SnapshotAccount account{state.session.qq, LoginState::kNone};
  if (loggedIn_) {
    account.login = context_.notices.Active(NoticeCause::kLoginExpired) ? LoginState::kExpired : LoginState::kLoggedIn;
  }
  next->account = Keep(last ? last->account : nullptr, account, changed);
  next->profile = Keep(last ? last->profile : nullptr,
                       SnapshotProfile{state.profile, state.exchangeBoxCount, state.safeBoxCount, state.exchangeBoxFull},
                       changed);
  next->boxes = Keep(last ? last->boxes : nullptr, state.boxes, changed);
  next->stoves = Keep(last ? last->stoves : nullptr, state.stoves, changed);
  next->market = Keep(last ? last->market : nullptr, state.market, changed);
  // Keeping the settings needs an earlier snapshot to take them from, so the first one reads them
  // in either mode.
  if (settings == Settings::kRead || !last) {
    next->settings = Keep(last ? last->settings : nullptr, ReadSettings(context_), changed);
  } else {
    next->settings = last->settings;
  }

  next->goal = Keep(last ? last->goal : nullptr, context_.goal, changed);

  next->lastLogSequence = context_.log.LastSequence();
  // The sequence number stands in for comparing the log lines themselves; when it has not moved,
  // the old list is shared.
  if (last && last->lastLogSequence == next->lastLogSequence) {
    next->log = last->log;
  } else {
    next->log = context_.log.Recent();
    changed = true;
  }

  std::array<bool, kNoticeCauseCount> open{};
  // Relies on the causes being numbered from 0 to kNoticeCauseCount - 1.
  for (std::size_t i = 0; i < kNoticeCauseCount; ++i) open[i] = context_.notices.Active(static_cast<NoticeCause>(i));
  if (last && open == lastNotices_) {
    next->notices = last->notices;
  } else {
    SnapshotNotices notices;
    for (std::size_t i = 0; i < kNoticeCauseCount; ++i) {
      if (!open[i]) continue;
      const auto cause = static_cast<NoticeCause>(i);
      notices.push_back({cause, Notices::Title(cause), context_.notices.Describe(cause)});
    }
    next->notices = std::make_shared<const SnapshotNotices>(std::move(notices));
    // Remembered for the next round, which compares these flags to decide whether the list can be
    // reused.
    lastNotices_ = open;
    changed = true;
  }

  // The new object is dropped, so the version rises only when the content changed and Latest keeps
  // returning the same pointer.
  if (!changed) return;
  // Has to come before the assignment below, which may free the snapshot that the raw pointer
  // refers to.
  next->version = last ? last->version + 1 : 1;
  last_ = std::move(next);
  // The lock covers just the pointer copy, so a reader never waits while a snapshot is being
  // built.
  const std::lock_guard lock(mutex_);
  latest_ = last_;
}

// The caller gets its own share of a constant snapshot, which stays valid and unchanged after
// newer ones are published.
std::shared_ptr<const AccountSnapshot> SnapshotPublisher::Latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

}  // namespace tallowby::gamedata
