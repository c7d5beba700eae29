// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_csv.h"

#include <ctime>

namespace tallowby::history {

// Writes CSV fields and converts between instants and local time text. A field is quoted when it
// holds a separator, quote or line break or has a space at either end, and inner quotes are
// doubled: a"b becomes "a""b". IsoTime builds on LocalTimeText, while ParseDate goes the other
// way, from a date to its local midnight; both directions use the process's time zone.
std::string CsvField(std::string_view value) {
  const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return std::string(value);
  std::string field = "\"";
  for (const char c : value) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string LocalTimeText(std::int64_t time, const char* format) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[64];
  // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
  return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

std::string IsoTime(std::int64_t time) {
  const std::string text = LocalTimeText(time, "%Y-%m-%dT%H:%M:%S%z");
  // strftime writes +0800; ISO 8601's extended form, which the rest of the time uses, wants +08:00.
  if (text.size() < 5) return text;
  return text.substr(0, text.size() - 2) + ":" + text.substr(text.size() - 2);
}

std::optional<std::int64_t> ParseDate(std::string_view date) {
  // The length check comes first, so the fixed positions read below all exist.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = date[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  std::tm local{};
  local.tm_year = parts[0] - 1900;
  local.tm_mon = parts[1] - 1;
  local.tm_mday = parts[2];
  local.tm_hour = 12;  // noon: a clock change at midnight cannot move it into another day
  local.tm_isdst = -1;
  const std::time_t noon = std::mktime(&local);
  // mktime moves an impossible date to a real one, as 2023-02-30 to March 2, so changed fields
  // mean the input was no valid date.
  if (noon == static_cast<std::time_t>(-1) || local.tm_year != parts[0] - 1900 || local.tm_mon != parts[1] - 1 ||
      local.tm_mday != parts[2]) {
    return std::nullopt;
  }
  local.tm_hour = 0;
  // Daylight saving is worked out afresh, since midnight may have another offset than noon.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace tallowby::history
