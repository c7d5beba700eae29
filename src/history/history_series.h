// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the charts of an account's history show, read out of history.db for one range of time. The
// store fills these; the window's chart control and the panel's SVG charts only draw them. Times
// are seconds since the epoch (UTC); a day is the local calendar day, given by its local midnight.

#include <cstdint>
#include <string>
#include <vector>

namespace tallowby::history {

// The range chooser's choices, and the span each shows back from now.
enum class ChartRange { kDay, kWeek, kMonth, kAll };

// One sample of the profile: at the login and every ten minutes after.
struct ProfilePoint {
  std::int64_t time = 0;
  std::int64_t coins = 0;
  std::int64_t experience = 0;
  int level = 0;
  int boxFill = 0;    // cards in both boxes
  int drawsLeft = 0;  // free draws the profile showed
  bool operator==(const ProfilePoint&) const = default;
};

// What the automation did on one day.
struct DayCounts {
  std::int64_t day = 0;  // local midnight of the day
  int refined = 0;       // refines started on the account's own stoves
  int collected = 0;     // cards collected from the own stoves
  int stolen = 0;        // cards collected from friends' stoves
  int bought = 0;        // cards bought
  int drawn = 0;         // cards drawn
  bool operator==(const DayCounts&) const = default;
};

// How busy the stoves were on one day: refining time over the time the stoves were there, 0..1.
struct DayStoveUse {
  std::int64_t day = 0;
  double share = 0;
  bool operator==(const DayStoveUse&) const = default;
};

// One theme's completion over time (cards of the theme held / its cards in the catalogue).
struct ThemePoint {
  std::int64_t time = 0;
  int held = 0;
  int total = 0;
  bool operator==(const ThemePoint&) const = default;
};
struct ThemeSeries {
  int themeId = 0;
  std::string name;  // the theme's name, UTF-8
  std::vector<ThemePoint> points;
  bool operator==(const ThemeSeries&) const = default;
};

// Every chart of one account over one range, oldest first.
struct HistoryCharts {
  std::int64_t from = 0;  // the range drawn: [from, to]
  std::int64_t to = 0;
  std::vector<ProfilePoint> profile;
  std::vector<DayCounts> perDay;
  std::vector<DayStoveUse> stoveUse;
  std::vector<ThemeSeries> themes;
  bool operator==(const HistoryCharts&) const = default;
};

}  // namespace tallowby::history
