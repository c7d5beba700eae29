// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/services.h"

namespace tallowby::runtime {
namespace {

// Checks the text TimeStamp() gives for a local time by putting a fixed clock into the shared
// services. SetUp keeps the clock found there and TearDown puts it back, so later tests do not see
// the fixed time.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CurrentServices().now; }
  void TearDown() override { CurrentServices().now = saved_; }
  void SetClock(int hour, int minute, int second) {
    // The parts are captured by copy, since the clock runs after SetClock has returned.
    CurrentServices().now = [=] { return LocalTime{2024, 5, 6, hour, minute, second}; };
  }

 private:
  std::function<LocalTime()> saved_;
};

TEST_F(ClockTest, TimeStampHasTwoDigitsPerPart) {
  const struct {
    int hour, minute, second;
    const char* expected;
  } cases[] = {
      {9, 5, 0, "[09:05:00]"},
      {0, 0, 0, "[00:00:00]"},
      {23, 59, 59, "[23:59:59]"},
      {10, 9, 10, "[10:09:10]"},
  };
  for (const auto& c : cases) {
    SetClock(c.hour, c.minute, c.second);
    EXPECT_EQ(TimeStamp(), c.expected);
  }
}

}  // namespace
}  // namespace tallowby::runtime
