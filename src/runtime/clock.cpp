// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/clock.h"

#include <ctime>

#include "runtime/services.h"
#include "text/text.h"

namespace tallowby::runtime {
namespace {

// Takes the local time from the clock service, or from the system when that service is empty, and
// formats it as a log prefix.
std::string TwoDigits(int value) {
  std::string digits = text::Decimal(value);
  return value <= 9 ? "0" + digits : digits;
}

}  // namespace

LocalTime SystemNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // `tm` counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalTime Now() { return CurrentServices().now ? CurrentServices().now() : SystemNow(); }

std::string TimeStamp() {
  // Read once, so all three fields belong to the same moment.
  const LocalTime now = Now();
  return "[" + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second) + "]";
}

}  // namespace tallowby::runtime
