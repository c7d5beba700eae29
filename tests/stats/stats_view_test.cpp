// SPDX-License-Identifier: GPL-3.0-or-later
// What page 统计 draws of an account's history: the four charts from the store's charts, the themes
// worth a line, and the charts that have nothing to show.

#include "stats/stats_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stats {
namespace {

using text::Gb;
using ui::TimeChart;

// Feeds hand-built histories to ShowHistoryCharts and reads the drawn series back from the page's
// charts. Theme and Fixture make the input, Values reduces a drawn series to its numbers, and
// AnyHistory and ClearHistoryCharts are checked on the same page. TopThemes and RangeOf are tested
// directly, without drawing. Times are offsets from one fixed midnight, so no result depends on
// the day the tests run.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMonday = 1765152000;  // a Monday, 00:00 UTC

// Gives each {held, total} pair its own day, counting from kMonday: {{2, 10}, {5, 10}} is 2 of 10
// cards on Monday and 5 of 10 on Tuesday. An empty list makes a theme without points.
history::ThemeSeries Theme(int id, const char* name, std::vector<std::pair<int, int>> heldTotal) {
  history::ThemeSeries theme{id, name, {}};
  std::int64_t time = kMonday;
  for (const auto& [held, total] : heldTotal) {
    theme.points.push_back({time, held, total});
    time += kDay;
  }
  return theme;
}

history::HistoryCharts Fixture() {
  history::HistoryCharts charts;
  charts.from = kMonday;
  charts.to = kMonday + 3 * kDay;
  // The first reading lies ten minutes after midnight, which shows that a point keeps the time it
  // was read and is not moved to the start of its day.
  charts.profile = {{kMonday + 600, 1000, 50, 3, 10, 2}, {kMonday + kDay, 1500, 80, 3, 12, 1}};
  // After the day come the counts in the order of the five card series. The test reads them by
  // column: the first counts 4, 0, 1 form the 炼卡 series.
  charts.perDay = {{kMonday, 4, 3, 1, 2, 1}, {kMonday + kDay, 0, 0, 0, 0, 0}, {kMonday + 2 * kDay, 1, 2, 0, 0, 0}};
  // 1.25 is more than a whole day on purpose, so that the cap at 1.0 has something to cut.
  charts.stoveUse = {{kMonday, 0.5}, {kMonday + kDay, 1.25}};
  charts.themes = {Theme(7, "龙之谷", {{2, 10}, {5, 10}})};
  return charts;
}

std::vector<double> Values(const TimeChart::Series& series) {
  std::vector<double> values;
  for (const TimeChart::Point& p : series.points) values.push_back(p.value);
  return values;
}

class StatsView : public ::testing::Test {
 protected:
  ui::MainWindow window_;
  ui::AnalysisPage& page_ = window_.analysis;
};

TEST_F(StatsView, EachChartShowsItsPartOfTheHistory) {
  ShowHistoryCharts(page_, Fixture());

  const auto& profile = page_.coinsChart.AllSeries();
  // The size is asserted, not just expected, because the lines below index both series and would
  // read past the end of a shorter vector.
  ASSERT_EQ(profile.size(), 2u);
  EXPECT_EQ(profile[0].name, Gb("金币"));
  EXPECT_FALSE(profile[0].rightAxis);
  EXPECT_EQ(Values(profile[0]), (std::vector<double>{1000, 1500}));
  EXPECT_EQ(profile[0].points[0].time, kMonday + 600);
  EXPECT_EQ(profile[1].name, Gb("经验"));
  EXPECT_TRUE(profile[1].rightAxis) << "coins and experience differ in size: each has its own axis";
  EXPECT_EQ(Values(profile[1]), (std::vector<double>{50, 80}));
  // The axis spans the range asked for, not the data: the last profile point is on Tuesday, yet
  // the axis runs on to Thursday 00:00.
  EXPECT_EQ(page_.coinsChart.From(), kMonday);
  EXPECT_EQ(page_.coinsChart.To(), kMonday + 3 * kDay);

  const auto& cards = page_.cardsChart.AllSeries();
  ASSERT_EQ(cards.size(), 5u);
  const char* names[] = {"炼卡", "取卡", "偷卡", "买卡", "抽卡"};
  const std::vector<double> expected[] = {{4, 0, 1}, {3, 0, 2}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(cards[i].name, Gb(names[i]));
    EXPECT_EQ(Values(cards[i]), expected[i]) << "every day of the range, the quiet one too";
    EXPECT_EQ(cards[i].points[1].time, kMonday + kDay);
  }

  const auto& use = page_.stoveUseChart.AllSeries();
  ASSERT_EQ(use.size(), 1u);
  EXPECT_EQ(Values(use[0]), (std::vector<double>{0.5, 1.0})) << "a share is at most the whole day";

  const auto& themes = page_.themeChart.AllSeries();
  ASSERT_EQ(themes.size(), 1u);
  EXPECT_EQ(themes[0].name, Gb("龙之谷")) << "the store's UTF-8 name, in the controls' code page";
  EXPECT_EQ(Values(themes[0]), (std::vector<double>{0.2, 0.5}));
  EXPECT_TRUE(AnyHistory(page_));
}

TEST_F(StatsView, ChartsWithNothingToShowHaveNoPoints) {
  history::HistoryCharts charts;
  charts.from = kMonday;
  charts.to = kMonday + 2 * kDay;
  // The store lists every day of the range, with zeros where nothing happened.
  charts.perDay = {{kMonday, 0, 0, 0, 0, 0}, {kMonday + kDay, 0, 0, 0, 0, 0}};
  // A total of 0 allows no share of held cards, so this theme must not become a line.
  charts.themes = {Theme(3, "空", {{0, 0}})};
  ShowHistoryCharts(page_, charts);
  for (const TimeChart* chart : {&page_.coinsChart, &page_.cardsChart, &page_.stoveUseChart, &page_.themeChart}) {
    SCOPED_TRACE(chart->Name());
    EXPECT_TRUE(chart->Empty());
  }
  EXPECT_FALSE(AnyHistory(page_));

  // The charts are filled again first; they are already empty here, and clearing them would prove
  // nothing.
  ShowHistoryCharts(page_, Fixture());
  ClearHistoryCharts(page_);
  EXPECT_FALSE(AnyHistory(page_));
}

// A zero in stoveUse is a reading and gets its point, unlike a range of all-zero daily counts,
// which leaves the cards chart empty.
TEST_F(StatsView, ADayTheProgramWatchedWithIdleStovesIsShownAsNoUse) {
  history::HistoryCharts charts;
  charts.stoveUse = {{kMonday, 0.0}};
  ShowHistoryCharts(page_, charts);
  EXPECT_FALSE(page_.stoveUseChart.Empty());
}

// The last point decides the rank: c reaches 10/10 but began at 8/10, so it leads; e and f follow
// at 0.5, then b at 0.3 and g at 0.05. The limit of five cuts h and a.
TEST(TopThemes, TheFurthestAlongComeFirstAndCompleteOnesLast) {
  const std::vector<history::ThemeSeries> themes = {
      Theme(1, "a", {{10, 10}, {10, 10}}),  // complete before the range began
      Theme(2, "b", {{1, 10}, {3, 10}}),
      Theme(3, "c", {{8, 10}, {10, 10}}),  // completed in the range
      Theme(4, "d", {{0, 0}}),             // no cards known: no line
      Theme(5, "e", {{3, 12}, {6, 12}}),
      Theme(6, "f", {{6, 12}}),            // same share as e
      Theme(7, "g", {{1, 20}}),
      Theme(8, "h", {{0, 20}}),
      Theme(9, "i", {}),
  };
  std::vector<int> ids;
  for (const history::ThemeSeries& theme : TopThemes(themes)) ids.push_back(theme.themeId);
  EXPECT_EQ(ids, (std::vector<int>{3, 5, 6, 2, 7})) << "at most five";

  std::vector<int> few;
  // With only two themes the limit cuts nothing, which shows that a theme complete throughout
  // ranks even behind one at 0 of 20.
  for (const history::ThemeSeries& theme : TopThemes({themes[0], themes[7]})) few.push_back(theme.themeId);
  EXPECT_EQ(few, (std::vector<int>{8, 1}));
}

TEST(RangeOf, TheChoosersItemsInOrder) {
  const struct {
    int index;
    history::ChartRange range;
  } cases[] = {{ui::AnalysisPage::kStatsDay, history::ChartRange::kDay},
               {ui::AnalysisPage::kStatsWeek, history::ChartRange::kWeek},
               {ui::AnalysisPage::kStatsMonth, history::ChartRange::kMonth},
               {ui::AnalysisPage::kStatsAll, history::ChartRange::kAll},
               {-1, history::ChartRange::kWeek}};
  // The index -1, a chooser with nothing selected, falls back to the week.
  for (const auto& c : cases) EXPECT_EQ(RangeOf(c.index), c.range) << c.index;
  ui::MainWindow window;
  const ui::ComboBox& chooser = window.analysis.statsRangeChooser;
  ASSERT_EQ(chooser.Count(), 4);
  EXPECT_EQ(chooser.ItemText(ui::AnalysisPage::kStatsAll), Gb("全部"));
  EXPECT_EQ(chooser.CurrentIndex(), ui::AnalysisPage::kStatsWeek) << "a week is what opens";
}

}  // namespace
}  // namespace tallowby::stats
