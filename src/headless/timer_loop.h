// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event loop of the program without a window: it drives the Timer models as the Qt view's
// timers would (a tick every Interval() ms while running, restarted when the interval changes),
// and is the pending-events hook, so operations that let window events run let due timers tick.
//
// As with Qt's timers, a timer whose tick is still running does not tick again nested inside it;
// other due timers do.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/signal.h"

namespace tallowby::ui {
class Timer;
}

namespace tallowby::headless {

class TimerLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using NowFunction = std::function<Clock::time_point()>;

  explicit TimerLoop(NowFunction now = [] { return Clock::now(); });
  TimerLoop(const TimerLoop&) = delete;
  TimerLoop& operator=(const TimerLoop&) = delete;

  // Drives `timer` from now on; it must outlive the loop (or the loop's use).
  void Watch(ui::Timer& timer);

  // Runs `task` on the loop's thread at its next turn (from any thread; it wakes a sleeping Run).
  void Post(std::function<void()> task);

  // Runs the posted tasks, then ticks every timer that is due now, once each. Safe to call nested
  // (from inside a tick).
  void RunDue();

  // How long until the next timer is due (zero when one is due); `idle` when none runs.
  Clock::duration UntilNextDue(Clock::duration idle);

  // Runs until `stop` returns true: ticks due timers and otherwise sleeps in steps of at most
  // `step`, so a stop request is seen within that time.
  void Run(const std::function<bool()>& stop, Clock::duration step = std::chrono::milliseconds(100));

 private:
  struct Entry {
    ui::Timer* timer = nullptr;
    int interval = 0;  // the interval the schedule was made for
    Clock::time_point due{};
    bool ticking = false;
  };
  // Every change of the interval (also to 0 and back) restarts the count from now, as a view's
  // timer is restarted on each change it is shown.
  void Restart(Entry& entry);

  void RunPosted();

  NowFunction now_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::mutex postedMutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> tasks_;
  runtime::Connections connections_;
};

}  // namespace tallowby::headless
