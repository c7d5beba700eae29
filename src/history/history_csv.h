// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces of the history export: CSV fields (RFC 4180), times in ISO 8601 and the dates a
// player types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallowby::history {

// The export's first line: the names of its columns.
inline constexpr char kCsvHeader[] =
    "time,account,kind,card,card_name,theme,stove,stove_owner,delay_seconds,sources,sources_from,refine_seconds,"
    "coins,from_box,to_box,experience,level,box_fill,draws_left";

// `value` as one CSV field: quoted when it holds a comma, a quote, a line break or leading or
// trailing blanks, with its quotes doubled.
std::string CsvField(std::string_view value);

// `time` (seconds since the epoch) as local time in a strftime `format`.
std::string LocalTimeText(std::int64_t time, const char* format);

// `time` (seconds since the epoch) as local time with its offset: 2026-03-01T08:00:05+08:00.
std::string IsoTime(std::int64_t time);

// The local midnight that starts a date written YYYY-MM-DD; nothing for any other text or a date
// that does not exist.
std::optional<std::int64_t> ParseDate(std::string_view date);

}  // namespace tallowby::history
