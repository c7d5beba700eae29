// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local wall clock as the program reads it: through the clock service, so tests set the time.

#include <string>

namespace tallowby::runtime {

// Local wall-clock time as the log and the timers read it.
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// The system's local time, whatever the clock service says.
LocalTime SystemNow();

// The current local time from the clock service (runtime/services.h).
LocalTime Now();

// "[HH:MM:SS]" of Now(): the prefix of every activity log line.
std::string TimeStamp();

}  // namespace tallowby::runtime
