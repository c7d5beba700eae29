// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/duration.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tallowby::text {
namespace {

// Runs a table of second counts through FormatDuration in both forms. Hours widen past two digits
// (360000 s gives 100:00:00), negative input counts as zero, and the short form drops seconds
// without rounding, so 5459 s, or 1:30:59, gives 01:30.
TEST(FormatDuration, LongAndShortForms) {
  const struct {
    std::int64_t seconds;
    bool shortForm;
    const char* expected;
  } cases[] = {
      {3599, false, "00:59:59"},
      {3600, false, "01:00:00"},
      {360000, false, "100:00:00"},
      {0, false, "00:00:00"},
      {59, false, "00:00:59"},
      {61, false, "00:01:01"},
      {36000 + 600 + 10, false, "10:10:10"},
      {5400, true, "01:30"},
      {5459, true, "01:30"},
      {0, true, "00:00"},
      {-5, false, "00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(FormatDuration(c.seconds, c.shortForm), c.expected);
  }
}

}  // namespace
}  // namespace tallowby::text
