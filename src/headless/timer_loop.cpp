// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/timer_loop.h"

#include <algorithm>

#include "ui/controls.h"

namespace tallowby::headless {

// Ticks Timer models on one thread and runs tasks that other threads post. Run alternates RunDue
// with a sleep on a condition variable, whose length UntilNextDue takes from the nearest due time.
// The mutex guards only the task list; the entries have no lock, so Watch and RunDue belong on the
// loop's thread.
TimerLoop::TimerLoop(NowFunction now) : now_(std::move(now)) {}

void TimerLoop::Watch(ui::Timer& timer) {
  // Each entry has its own allocation, so the reference captured by the handler below stays valid
  // when the vector grows.
  entries_.push_back(std::make_unique<Entry>());
  Entry& entry = *entries_.back();
  entry.timer = &timer;
  Restart(entry);
  connections_ += timer.changed.Connect([this, &entry] { Restart(entry); });
}

void TimerLoop::Restart(Entry& entry) {
  entry.interval = entry.timer->Interval();
  entry.due = now_() + std::chrono::milliseconds(entry.interval);
}

void TimerLoop::Post(std::function<void()> task) {
  {
    const std::lock_guard lock(postedMutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

void TimerLoop::RunPosted() {
  // The tasks are swapped out and run unlocked, so a task may itself call Post; the new task waits
  // for the next call.
  std::vector<std::function<void()>> tasks;
  {
    const std::lock_guard lock(postedMutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) {
    if (task) task();
  }
}

void TimerLoop::RunDue() {
  RunPosted();
  // By index: a tick may run this function nested, but never adds timers.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = *entries_[i];
    const Clock::time_point now = now_();
    if (entry.ticking || entry.interval <= 0 || now < entry.due) continue;
    // The next tick counts from this one, as a Qt timer's does; a late tick is not made up.
    entry.due = now + std::chrono::milliseconds(entry.interval);
    // `due` has already moved on, so a Restart caused by the tick keeps its new due time.
    entry.ticking = true;
    entry.timer->Tick();
    entry.ticking = false;
  }
}

TimerLoop::Clock::duration TimerLoop::UntilNextDue(Clock::duration idle) {
  const Clock::time_point now = now_();
  Clock::duration wait = idle;
  for (const auto& entry : entries_) {
    // RunDue would skip a ticking entry, so counting it here could make a nested Run spin with a
    // zero wait.
    if (entry->interval <= 0 || entry->ticking) continue;
    wait = std::min(wait, std::max(Clock::duration::zero(), entry->due - now));
  }
  return wait;
}

void TimerLoop::Run(const std::function<bool()>& stop, Clock::duration step) {
  while (!stop()) {
    RunDue();
    if (stop()) break;
    const Clock::duration wait = UntilNextDue(step);
    if (wait <= Clock::duration::zero()) continue;
    std::unique_lock lock(postedMutex_);
    // The predicate is checked under the lock before sleeping, so a task posted since RunDue ends
    // the wait at once.
    posted_.wait_for(lock, wait, [this] { return !tasks_.empty(); });
  }
}

}  // namespace tallowby::headless
