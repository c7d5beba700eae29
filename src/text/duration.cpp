// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/duration.h"

#include "text/text.h"

namespace tallowby::text {
namespace {

// At least two digits; larger values in full.
std::string TwoDigits(std::int64_t value) {
  std::string digits = Decimal(value);
  return value <= 9 ? "0" + digits : digits;
}

}  // namespace

std::string FormatDuration(std::int64_t seconds, bool shortForm) {
  const std::int64_t total = seconds < 0 ? 0 : seconds;
  const std::int64_t hours = total / 3600;
  const std::int64_t minutes = total % 3600 / 60;
  std::string result = TwoDigits(hours) + ":" + TwoDigits(minutes);
  if (!shortForm) result += ":" + TwoDigits(total % 60);
  return result;
}

}  // namespace tallowby::text
