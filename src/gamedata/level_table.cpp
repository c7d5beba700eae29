// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/level_table.h"

#include <mutex>

#include "text/text.h"

namespace tallowby::gamedata {
namespace {

// level, span (experience from the level's start to the next level's), threshold (total
// experience at which the level ends), increment (span minus the previous level's span).
constexpr std::string_view kLevelTableText =
    "1,200,200,200\r\n"
    "2,300,500,100\r\n"
    "3,400,900,100\r\n"
    "4,500,1400,100\r\n"
    "5,600,2000,100\r\n"
    "6,800,2800,200\r\n"
    "7,1000,3800,200\r\n"
    "8,1200,5000,200\r\n"
    "9,1400,6400,200\r\n"
    "10,1600,8000,200\r\n"
    "11,2200,10200,600\r\n"
    "12,3000,13200,800\r\n"
    "13,4000,17200,1000\r\n"
    "14,5000,22200,1000\r\n"
    "15,6000,28200,1000\r\n"
    "16,7000,35200,1000\r\n"
    "17,8000,43200,1000\r\n"
    "18,9000,52200,1000\r\n"
    "19,10000,62200,1000\r\n"
    "20,11000,73200,1000\r\n"
    "21,12000,85200,1000\r\n"
    "22,13000,98200,1000\r\n"
    "23,14000,112200,1000\r\n"
    "24,15000,127200,1000\r\n"
    "25,16500,143700,1500\r\n"
    "26,18000,161700,1500\r\n"
    "27,19500,181200,1500\r\n"
    "28,21000,202200,1500\r\n"
    "29,22500,224700,1500\r\n"
    "30,24000,248700,1500\r\n"
    "31,26000,274700,2000\r\n"
    "32,28000,302700,2000\r\n"
    "33,30000,332700,2000\r\n"
    "34,32000,364700,2000\r\n"
    "35,34000,398700,2000\r\n"
    "36,36000,434700,2000\r\n"
    "37,38000,472700,2000\r\n"
    "38,40000,512700,2000\r\n"
    "39,42000,554700,2000\r\n"
    "40,44000,598700,2000\r\n"
    "41,45000,643700,1000\r\n"
    "42,46000,689700,1000\r\n"
    "43,47000,736700,1000\r\n"
    "44,48000,784700,1000\r\n"
    "45,49000,833700,1000\r\n"
    "46,50000,883700,1000\r\n"
    "47,51000,934700,1000\r\n"
    "48,52000,986700,1000\r\n"
    "49,53000,1039700,1000\r\n"
    "50,54000,1093700,1000";
LevelTable& MutableLevels() {
  static LevelTable table;
  return table;
}

}  // namespace

std::string_view LevelTableText() { return kLevelTableText; }

LevelTable LevelTable::FromText(std::string_view text) {
  LevelTable table;
  for (const auto& line : text::Split(text, "\r\n")) {
    const auto fields = text::Split(line, ",");
    if (fields.size() < 3) continue;
    table.thresholds_.push_back(text::ToInt64(fields[2]));
    table.spans_.push_back(text::ToInt64(fields[1]));
  }
  return table;
}

std::int64_t LevelTable::SpanOfRow(std::size_t row) const {
  return row >= 1 && row <= spans_.size() ? spans_[row - 1] : 0;
}

std::int64_t LevelTable::ThresholdOfRow(std::size_t row) const {
  return row >= 1 && row <= thresholds_.size() ? thresholds_[row - 1] : 0;
}

int LevelTable::LevelIndexOf(std::int64_t exp) const {
  int passed = 0;
  for (const std::int64_t threshold : thresholds_) {
    if (threshold > exp) break;
    ++passed;
  }
  return passed;
}

std::string LevelTable::ExperienceText(std::int64_t exp) const {
  const auto level = static_cast<std::size_t>(LevelIndexOf(exp));
  if (level == 0) return text::Decimal(exp) + "/" + text::Decimal(SpanOfRow(1));
  // Past the last row the levels are taken to go on with the last row's span.
  const std::size_t next = level < spans_.size() ? level + 1 : spans_.size();
  return text::Decimal(exp - ThresholdOfRow(level)) + "/" + text::Decimal(SpanOfRow(next));
}

const LevelTable& Levels() { return MutableLevels(); }

void BuildLevelTable() {
  // Built from a constant text, so once is enough; accounts running side by side read it while a
  // later one starts.
  static std::once_flag built;
  std::call_once(built, [] { MutableLevels() = LevelTable::FromText(kLevelTableText); });
}

int LevelIndexOf(std::int64_t exp) { return Levels().LevelIndexOf(exp); }

std::string ExperienceText(std::int64_t exp) { return Levels().ExperienceText(exp); }

}  // namespace tallowby::gamedata
