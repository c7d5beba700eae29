// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local time in front of the lines the program without a window prints itself (the activity
// log's own lines carry only the time of day).

#include <ctime>
#include <string>

namespace tallowby::headless {

// The local time as `format` (strftime) gives it.
inline std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

// "2024-05-01 [09:00:02]".
inline std::string Stamp() { return LocalTime("%Y-%m-%d [%H:%M:%S]"); }

}  // namespace tallowby::headless
