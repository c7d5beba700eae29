// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/timer_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls.h"

namespace tallowby::headless {
namespace {

using namespace std::chrono_literals;

class TimerLoopTest : public ::testing::Test {
 protected:
  // Moves the hand-held clock and makes a single pass over the due timers, so a step that spans
  // several intervals still gives each timer at most one tick.
  void Advance(std::chrono::milliseconds by) {
    now_ += by;
    loop_.RunDue();
  }
  TimerLoop::Clock::time_point now_{};
  // The lambda reads now_ at each call, so the loop sees every change of the clock; now_ is
  // declared first so that it is initialised before the loop can ask for the time.
  TimerLoop loop_{[this] { return now_; }};
  ui::Timer fast_{"fast"}, slow_{"slow"};
  std::vector<std::string> ticks_;
};

TEST_F(TimerLoopTest, TicksEachIntervalAndRestartsTheCountWhenTheIntervalChanges) {
  fast_.SetInterval(1000);
  loop_.Watch(fast_);
  const runtime::ScopedConnection c = fast_.tick.Connect([this] { ticks_.push_back("fast"); });
  Advance(999ms);
  EXPECT_TRUE(ticks_.empty());
  Advance(1ms);
  Advance(1000ms);
  EXPECT_EQ(ticks_.size(), 2u);
  // The last tick fell exactly on the current time, so a full interval is left; the 5s argument is
  // only an upper limit.
  EXPECT_EQ(loop_.UntilNextDue(5s), 1000ms);

  // Stopped and started again (a collect does that): the count starts afresh.
  Advance(500ms);
  fast_.SetInterval(0);
  fast_.SetInterval(1000);
  // 500 ms before the stop and 500 ms after add up to a full interval, yet nothing ticks because
  // the earlier half is dropped.
  Advance(500ms);
  EXPECT_EQ(ticks_.size(), 2u);
  Advance(500ms);
  EXPECT_EQ(ticks_.size(), 3u);

  fast_.SetInterval(0);
  Advance(10s);
  EXPECT_EQ(ticks_.size(), 3u) << "a stopped timer never ticks";
  EXPECT_EQ(loop_.UntilNextDue(5s), 5s);
}

TEST_F(TimerLoopTest, ATickThatLetsEventsRunTicksOtherTimersButNeverItselfNested) {
  fast_.SetInterval(100);
  slow_.SetInterval(1000);
  loop_.Watch(fast_);
  loop_.Watch(slow_);
  runtime::Connections c;
  c += fast_.tick.Connect([this] { ticks_.push_back("fast"); });
  // A slow operation of the slow timer that lets pending events run while time passes.
  c += slow_.tick.Connect([this] {
    ticks_.push_back("slow{");
    // Each step runs the loop again from inside the slow handler. The slow timer's 1000 ms have
    // passed every time, but it is still ticking and is passed over, while fast ticks once per
    // step.
    for (int i = 0; i < 3; ++i) Advance(1000ms);
    ticks_.push_back("}");
  });
  Advance(1000ms);
  EXPECT_EQ(ticks_, (std::vector<std::string>{"fast", "slow{", "fast", "fast", "fast", "}"}));
}

}  // namespace
}  // namespace tallowby::headless
