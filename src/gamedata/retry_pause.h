// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pause the unattended work keeps after the game service refused or failed a request (its own
// error text, an error page, no answer, a cut-off answer): the stove timer tries again only once
// the pause is over, so a failing service gets a few requests a minute instead of several a
// second. The pause grows with each failure in a row, up to a bound, and any request that goes
// through ends it. It is counted in seconds of 炼炉时钟 (its ticks), as the stove countdown is.

#include <algorithm>

namespace tallowby::gamedata {

class RetryPause {
 public:
  static constexpr int kFirstSeconds = 5;
  static constexpr int kLongestSeconds = 300;

  // A request failed: wait kFirstSeconds after the first failure in a row, twice as long as the
  // last pause after each further one, never longer than kLongestSeconds.
  void Failed() {
    ++failures_;
    pause_ = pause_ == 0 ? kFirstSeconds : std::min(pause_ * 2, kLongestSeconds);
    secondsLeft_ = pause_;
  }
  // A request went through: the next failure starts with the first pause again.
  void Succeeded() {
    pause_ = 0;
    secondsLeft_ = 0;
  }
  void SecondPassed() {
    if (secondsLeft_ > 0) --secondsLeft_;
  }
  bool Waiting() const { return secondsLeft_ > 0; }
  int SecondsLeft() const { return secondsLeft_; }
  // Failures since the start, for work made of several requests: it went through only when none
  // of its requests failed.
  unsigned long long Failures() const { return failures_; }

 private:
  unsigned long long failures_ = 0;
  int pause_ = 0;
  int secondsLeft_ = 0;
};

}  // namespace tallowby::gamedata
