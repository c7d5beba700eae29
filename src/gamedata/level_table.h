// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's experience levels, carried by the program as a 50-line text, and the experience
// text of the profile (label 我的信息经验): the experience gained within the current level, "/",
// and the experience that level spans.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::gamedata {

// 50 lines "level,span,threshold,increment" separated by CR LF, no line break after the last.
std::string_view LevelTableText();

class LevelTable {
 public:
  LevelTable() = default;
  // Splits the text at CR LF into lines and each line at ","; field 2 of a line is its span and
  // field 3 its threshold. A line with fewer than 3 fields is skipped.
  static LevelTable FromText(std::string_view text);

  const std::vector<std::int64_t>& Spans() const { return spans_; }
  const std::vector<std::int64_t>& Thresholds() const { return thresholds_; }

  // The number of rows, from the first, whose threshold is not above exp (0 below 200; 15 for
  // 28200..35199; 50 from 1093700 on).
  int LevelIndexOf(std::int64_t exp) const;

  // Below the first threshold (negative values included): exp "/" span of row 1.
  // Otherwise, with L = LevelIndexOf(exp): exp minus the threshold of row L, "/", span of row L+1.
  // From the last threshold on (1093700) there is no row L+1: the text is then exp minus the last
  // threshold over the last row's span, as if the levels went on with that span ("0/54000" at
  // 1093700, "6300/54000" at 1100000).
  // An empty table (not built yet) gives exp "/0".
  std::string ExperienceText(std::int64_t exp) const;

 private:
  std::int64_t SpanOfRow(std::size_t row) const;       // 1-based; 0 outside the table
  std::int64_t ThresholdOfRow(std::size_t row) const;  // 1-based; 0 outside the table
  std::vector<std::int64_t> spans_;
  std::vector<std::int64_t> thresholds_;
};

// The table the profile uses, empty until BuildLevelTable has run.
const LevelTable& Levels();

// Fills Levels() from LevelTableText(); building again gives the same table.
void BuildLevelTable();

// LevelIndexOf and ExperienceText on Levels().
int LevelIndexOf(std::int64_t exp);
std::string ExperienceText(std::int64_t exp);

}  // namespace tallowby::gamedata
