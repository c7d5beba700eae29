// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notices for the player who is not watching: the causes that stop unattended work (an expired
// login, a full ExchangeBox, a refused collect or steal, a purchase retry that gave up). Each cause
// is raised at most once until something shows it has cleared, so a stove timer that meets the
// same full box every second tells the player once, not every second.
//
// The front end decides how a raised notice is shown (a tray message with a window, one marked
// line without); nothing here opens a window, so a timer can raise a notice safely.

#include <array>
#include <cstddef>
#include <string>

#include "runtime/signal.h"

namespace tallowby::gamedata {

enum class NoticeCause : std::size_t {
  kLoginExpired,      // a profile or stove answer came without its root: the session is gone
  kExchangeBoxFull,   // the ExchangeBox holds as many cards as it has slots
  kCollectRefused,    // a finished card could not be taken out: the card box is full
  kStealRefused,      // the service refused a steal (one stolen stove at a time, or outside hours)
  kRetryGaveUp,       // refining stopped after its bounded purchase rounds
  kGoalReached,       // the boxes hold every card of the theme goal
  kGoalStopped,       // the theme goal cannot go on (the detail says why)
};
inline constexpr std::size_t kNoticeCauseCount = 7;

class Notices {
 public:
  // The notice's title and text (GB18030) as the player reads it.
  static std::string Title(NoticeCause cause);
  static std::string Text(NoticeCause cause);
  // A fixed English name of the cause for programs that receive notices (scripts, webhooks): it
  // never changes with the wording of the title or the text.
  static std::string Key(NoticeCause cause);

  // The text with what this raise of the cause adds (the reason a goal stopped), as the player
  // reads it: Text(cause) alone when there is no detail.
  std::string Describe(NoticeCause cause) const;

  // Raises `cause`: emits `raised` when it was not raised already. Returns whether it emitted.
  bool Raise(NoticeCause cause);
  // The same with a detail (GB18030) that Describe adds to the text while the cause stays raised.
  bool Raise(NoticeCause cause, std::string detail);
  // Clears `cause`: emits `cleared` when it was raised. Returns whether it emitted.
  bool Clear(NoticeCause cause);
  // Raises or clears as `condition` says.
  void Set(NoticeCause cause, bool condition) { condition ? (void)Raise(cause) : (void)Clear(cause); }
  bool Active(NoticeCause cause) const { return active_[static_cast<std::size_t>(cause)]; }

  runtime::Signal<NoticeCause> raised;
  runtime::Signal<NoticeCause> cleared;

 private:
  std::array<bool, kNoticeCauseCount> active_{};
  std::array<std::string, kNoticeCauseCount> details_{};
};

}  // namespace tallowby::gamedata
