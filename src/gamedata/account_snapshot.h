// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The account's state as one immutable, versioned value, for everything outside the account's
// loop (another account, a web page, a statistics store, a script through tallowby-headless
// --print-state): the login, the profile, both boxes, the stoves, the market, the orders and
// switches of config.ini, the latest activity lines and the open notices.
//
// Publishing rule. Only the account's own loop publishes, and it does so after every change,
// from the places every change passes through rather than from each area:
//   - each line appended to the activity log, each notice raised or cleared (the context does
//     this itself; these keep the settings part last read, see Settings below);
//   - the end of each turn of the loop: after every timer tick, menu command, button click and
//     other user event the window or the headless loop dispatches (app/ hooks this once for both
//     front ends), and after each login's reads.
// A publish compares every part with the part last published: a part that did not change is
// shared with the previous snapshot (the same pointer), and the version grows by one only when
// some part changed, so a reader can tell "nothing new" by the version alone.
//
// Reading. Latest() may be called from any thread. It copies one pointer under a mutex that is
// held for nothing else (never while the loop runs an operation); the snapshot and all its parts
// are const and never change once published, so the reader may keep them as long as it likes.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gamedata/activity_log.h"
#include "gamedata/game_state.h"
#include "gamedata/notices.h"
#include "goal/goal_state.h"

namespace tallowby::gamedata {

class GameContext;

enum class LoginState {
  kNone,      // no login yet
  kLoggedIn,  // logged in, and no read has found the session gone
  kExpired,   // a read found the session gone (the login-expired notice is open)
};

struct SnapshotAccount {
  std::string qq;  // the account number as the login used it (GB18030)
  LoginState login = LoginState::kNone;
  bool operator==(const SnapshotAccount&) const = default;
};

struct SnapshotProfile {
  UserProfile profile;
  std::int64_t exchangeBoxCount = 0;  // occupied ExchangeBox slots at the last profile read
  std::int64_t safeBoxCount = 0;
  BoxFull exchangeBoxFull = BoxFull::kUnknown;
  bool operator==(const SnapshotProfile&) const = default;
};

// The orders and switches of the account's config.ini, as their consumers would read them now.
struct SnapshotSettings {
  bool present = false;                  // a settings file is in use (there is none before a login)
  std::vector<std::int64_t> refineOrder;  // 自炉炼卡顺序, card ids head first
  std::vector<std::int64_t> stealOrder;   // 偷炉炼卡顺序
  bool autoCollect = false;               // 自动取卡
  bool autoSteal = false;                 // 自动偷炉
  bool autoRefine = false;                // 自动炼卡
  bool autoBuy = false;                   // 自动购卡
  bool autoDraw = false;                  // 自动抽卡
  bool useStealFriend = false;            // 指定偷炉号
  bool useExchangeAccount = false;        // 指定换卡号
  std::string stealFriend;                // 指定偷炉炼账号, as written (GB18030)
  bool operator==(const SnapshotSettings&) const = default;
};

struct SnapshotNotice {
  NoticeCause cause = NoticeCause::kLoginExpired;
  std::string title;  // GB18030, as the player reads it
  std::string text;
  bool operator==(const SnapshotNotice&) const = default;
};
using SnapshotNotices = std::vector<SnapshotNotice>;

// An order's card ids: each id is the text before a "|" read as an integer (0 when it is no
// number), head first; text after the last "|" is no entry, as it is no head either.
std::vector<std::int64_t> OrderIds(std::string_view order);

// Every part is set (never null), also in the snapshot of an account not yet logged in.
struct AccountSnapshot {
  std::uint64_t version = 0;
  std::shared_ptr<const SnapshotAccount> account;
  std::shared_ptr<const SnapshotProfile> profile;
  std::shared_ptr<const BoxesState> boxes;
  std::shared_ptr<const StovesState> stoves;
  std::shared_ptr<const MarketOffer> market;
  std::shared_ptr<const SnapshotSettings> settings;
  std::shared_ptr<const RecentLines> log;   // up to ActivityLog::kRecentLines lines, oldest first
  std::uint64_t lastLogSequence = 0;        // the sequence number of the last line ever appended
  std::shared_ptr<const SnapshotNotices> notices;  // the open ones, in the order of their causes
  std::shared_ptr<const goal::GoalProgress> goal;  // the theme goal (state kOff without one)
};

// Publishes the snapshots of one account's context (see the rule above). Lives in the context; its
// Publish runs on the account's loop only.
class SnapshotPublisher {
 public:
  // Publishes version 1 at once, and again after each log line and notice of `context`.
  explicit SnapshotPublisher(GameContext& context);
  SnapshotPublisher(const SnapshotPublisher&) = delete;
  SnapshotPublisher& operator=(const SnapshotPublisher&) = delete;

  // A login succeeded: the state is the account's from now on.
  void LoggedIn();

  // Takes the state as it is now; a new version only when some part changed. A publish that
  // starts inside another one (reading config.ini may log a line) is done once the outer one ends.
  void Publish();

  // The latest snapshot; any thread.
  std::shared_ptr<const AccountSnapshot> Latest() const;

 private:
  // Whether a publish reads config.ini again. A log line or a notice keeps the settings last read:
  // the settings file tells of a refused file from inside its read, under its own lock, and that
  // message is a log line, so a publish for a line must not read the file. Settings change only by
  // a write on this loop or on disk; either is seen at the end of the turn.
  enum class Settings { kRead, kKeep };
  void Run(Settings settings);
  void Take(Settings settings);

  GameContext& context_;
  bool loggedIn_ = false;
  bool publishing_ = false;
  bool again_ = false;
  // The loop's own copy of what it published last, so a publish compares without the mutex.
  std::shared_ptr<const AccountSnapshot> last_;
  std::array<bool, kNoticeCauseCount> lastNotices_{};
  mutable std::mutex mutex_;
  std::shared_ptr<const AccountSnapshot> latest_;
  runtime::Connections connections_;
};

}  // namespace tallowby::gamedata
