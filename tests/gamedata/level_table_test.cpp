// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/level_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tallowby::gamedata {
namespace {

// Checks the level table from both ends: how text rows become spans (experience within a level)
// and thresholds (experience summed up to it), and how an experience value is then turned into a
// level and a progress text. Several tests share one table, parsed from the carried text on first
// use and constant afterwards. Others build a small or empty table of their own. The last test
// goes through the process-wide table, which BuildLevelTable fills before the free functions read
// it.
const LevelTable& Table() {
  static const LevelTable table = LevelTable::FromText(LevelTableText());
  return table;
}

TEST(LevelTable, TheCarriedTextHoldsFiftyConsistentLevels) {
  const auto& spans = Table().Spans();
  const auto& thresholds = Table().Thresholds();
  ASSERT_EQ(spans.size(), 50u);
  ASSERT_EQ(thresholds.size(), 50u);
  std::int64_t total = 0;
  // A threshold must equal the sum of the spans up to its row: 200, then 200 + 300 = 500.
  for (std::size_t row = 0; row < spans.size(); ++row) {
    total += spans[row];
    EXPECT_EQ(thresholds[row], total) << "row " << row + 1;
  }
  EXPECT_EQ(spans.front(), 200);
  EXPECT_EQ(spans.back(), 54000);
  EXPECT_EQ(thresholds.back(), 1093700);
  EXPECT_TRUE(LevelTableText().starts_with("1,200,200,200\r\n2,300,500,100\r\n"));
  EXPECT_TRUE(LevelTableText().ends_with("\r\n50,54000,1093700,1000"));
}

// The cases sit on both sides of a threshold, since reaching it exactly already counts: 199 gives
// 0, 200 gives 1.
TEST(LevelTable, LevelIndexCountsTheThresholdsReached) {
  const struct {
    std::int64_t exp;
    int level;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::min(), 0},
      {-1, 0},
      {0, 0},
      {199, 0},
      {200, 1},
      {499, 1},
      {500, 2},
      {28200, 15},
      {35199, 15},
      {1093699, 49},
      {1093700, 50},
      {std::numeric_limits<std::int64_t>::max(), 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    EXPECT_EQ(Table().LevelIndexOf(c.exp), c.level);
  }
}

// Progress is the experience minus the last threshold reached: 30000 - 28200 = 1800 of 7000. Below
// the first threshold nothing is subtracted, so -5 stays negative.
TEST(LevelTable, ExperienceTextIsTheProgressWithinTheLevel) {
  const struct {
    std::int64_t exp;
    const char* text;
  } cases[] = {
      {80, "80/200"},
      {199, "199/200"},
      {200, "0/300"},
      {30000, "1800/7000"},
      {0, "0/200"},
      {-5, "-5/200"},
      {1039699, "52999/53000"},
      {1093699, "53999/54000"},
      // Beyond the last level the last span is carried on.
      {1093700, "0/54000"},
      {1100000, "6300/54000"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036853682107/54000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    EXPECT_EQ(Table().ExperienceText(c.exp), c.text);
  }
}

TEST(LevelTable, AnEmptyTableGivesTheExperienceOverZero) {
  const LevelTable empty;
  EXPECT_EQ(empty.LevelIndexOf(5000), 0);
  EXPECT_EQ(empty.ExperienceText(5000), "5000/0");
}

TEST(LevelTable, ShortLinesAreSkipped) {
  // The blank line and "2,300" add no row. The threshold 900 comes from the text itself, as
  // summing the spans would give 600.
  const LevelTable table = LevelTable::FromText("1,200,200,200\r\n\r\n2,300\r\n3,400,900,100");
  EXPECT_EQ(table.Thresholds(), (std::vector<std::int64_t>{200, 900}));
  EXPECT_EQ(table.Spans(), (std::vector<std::int64_t>{200, 400}));
}

TEST(LevelTable, BuildingFillsTheProcessTableOnce) {
  BuildLevelTable();
  // The second call must not append the rows again, or the size below would be 100.
  BuildLevelTable();
  EXPECT_EQ(Levels().Thresholds().size(), 50u);
  EXPECT_EQ(LevelIndexOf(30000), 15);
  EXPECT_EQ(ExperienceText(30000), "1800/7000");
}

}  // namespace
}  // namespace tallowby::gamedata
