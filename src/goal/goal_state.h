// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the account's theme goal stands: the theme the player chose, how many of its cards the
// boxes hold, and what is left to spend and to wait. The goal engine keeps it; the account
// snapshot carries it to the pages, the panel and --print-state. A plain value, no behaviour.

#include <cstdint>
#include <string>

namespace tallowby::goal {

struct GoalProgress {
  enum class State {
    kOff,      // no goal, or the player stopped it
    kWorking,  // cards are still missing and the plan can reach them
    kReached,  // the boxes hold every card of the theme
    kStopped,  // the plan cannot go on; `reason` says why
  };

  int themeId = 0;           // 0: no goal
  std::string themeName;     // GB18030, as the catalogue names the theme
  State state = State::kOff;
  int held = 0;              // distinct cards of the theme the boxes hold
  int needed = 0;            // cards of the theme in the catalogue
  std::int64_t coinsToSpend = 0;  // what the purchases of the current plan cost together
  std::int64_t secondsLeft = 0;   // until the current plan's last card is out of its stove
  std::string reason;        // GB18030; set when kStopped
  int reasonCard = 0;        // the card the reason names, 0 when it names none

  bool operator==(const GoalProgress&) const = default;
};

// A fixed English name of the state, for JSON and scripts ("off", "working", "reached", "stopped").
inline const char* StateKey(GoalProgress::State state) {
  switch (state) {
    case GoalProgress::State::kOff:
      return "off";
    case GoalProgress::State::kWorking:
      return "working";
    case GoalProgress::State::kReached:
      return "reached";
    case GoalProgress::State::kStopped:
      return "stopped";
  }
  return "off";
}

}  // namespace tallowby::goal
