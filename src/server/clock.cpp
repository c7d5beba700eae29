// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/clock.h"

#include <chrono>
#include <ctime>

namespace tallowby::server {

// Tells the time from the system clock plus an offset, or from a fixed time while one is set, with
// a mutex guarding both settings.
ServiceClock::ServiceClock(std::int64_t offsetSeconds, std::optional<std::int64_t> fixedTime)
    : offset_(offsetSeconds), fixed_(fixedTime) {}

std::int64_t ServiceClock::Now() const {
  std::lock_guard lock(mutex_);
  // A fixed time is returned as it is, without the offset.
  if (fixed_) return *fixed_;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(now).count() + offset_;
}

int ServiceClock::LocalHour(std::int64_t unixTime) {
  const std::time_t t = static_cast<std::time_t>(unixTime);
  std::tm local{};
  // localtime_r fills the caller's own struct, so concurrent calls share no result buffer.
  localtime_r(&t, &local);
  return local.tm_hour;
}

void ServiceClock::SetFixed(std::optional<std::int64_t> fixedTime) {
  std::lock_guard lock(mutex_);
  fixed_ = fixedTime;
}

void ServiceClock::SetOffset(std::int64_t offsetSeconds) {
  std::lock_guard lock(mutex_);
  offset_ = offsetSeconds;
}

}  // namespace tallowby::server
