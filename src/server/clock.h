// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service clock: system time plus an offset, or a time set by tests. Thread-safe.

#include <cstdint>
#include <mutex>
#include <optional>

namespace tallowby::server {

class ServiceClock {
 public:
  ServiceClock(std::int64_t offsetSeconds, std::optional<std::int64_t> fixedTime);

  // Unix time in whole seconds.
  std::int64_t Now() const;
  // Hour of the day (0..23) of `unixTime` in the service's local time zone.
  static int LocalHour(std::int64_t unixTime);

  void SetFixed(std::optional<std::int64_t> fixedTime);
  void SetOffset(std::int64_t offsetSeconds);

 private:
  mutable std::mutex mutex_;
  std::int64_t offset_;
  std::optional<std::int64_t> fixed_;
};

}  // namespace tallowby::server
