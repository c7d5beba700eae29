// SPDX-License-Identifier: GPL-3.0-or-later
// Page 统计 of the main window as the player sees it: the four charts drawn from a fixture history
// read through the controller's worker and the Qt loop, the range chooser, and an empty history.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTabWidget>
#include <mutex>
#include <vector>

#include "gamedata/game_context.h"
#include "gui_test_support.h"
#include "runtime/loop_context.h"
#include "stats/stats_controller.h"
#include "ui/main_window.h"
#include "ui/qt/time_chart_widget.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using history::ChartRange;
using testing::Find;
using testing::Q;
using testing::RunEventsUntil;

constexpr std::int64_t kDay = 86400;

// The start of the local day that holds the time, so 15:30 gives 00:00 of the same date and
// midnight gives itself.
std::int64_t MidnightBefore(std::int64_t time) {
  return QDateTime::fromSecsSinceEpoch(time).date().startOfDay().toSecsSinceEpoch();
}

// The history of a busy week (or of as many days as the range holds): a profile sample every six
// hours with coins and experience growing, cards every day, the stoves busy most of the day, and
// three themes filling up.
history::HistoryCharts BusyHistory(ChartRange range, std::int64_t now) {
  // The last 24 hours touch two calendar days, hence 2 daily entries for the day range. A month
  // gets 31, and any other range 7.
  const int days = range == ChartRange::kDay ? 2 : range == ChartRange::kMonth ? 31 : 7;
  history::HistoryCharts charts;
  charts.to = now;
  // The day range starts exactly 24 hours back. The others start at a midnight: a week begins six
  // days before today's.
  charts.from = range == ChartRange::kDay ? now - kDay : MidnightBefore(now) - (days - 1) * kDay;
  for (std::int64_t t = charts.from; t <= now; t += 6 * 3600) {
    // The sample's index drives both values: step 0 gives 10000 coins and 300 experience, step 1
    // gives 10250 and 310. A week has at most 28 samples, so experience stays far below the coins.
    const auto step = (t - charts.from) / (6 * 3600);
    charts.profile.push_back({t, 10000 + 250 * step, 300 + 10 * step, 5, 20, 1});
  }
  for (int d = 0; d < days; ++d) {
    const std::int64_t day = MidnightBefore(now) - (days - 1 - d) * kDay;
    // Day 0 gives 4, 3, 1, 0, 1, which the tooltip check repeats. The largest values the formulas
    // reach are 6, 4, 1, 1, 1, the sum used for the axis check.
    charts.perDay.push_back({day, 4 + d % 3, 3 + d % 2, 1, d % 2, 1});
    // Starts at 0.5, the 50% of the tooltip check, and climbs to 0.8 by the seventh day.
    charts.stoveUse.push_back({day, 0.5 + 0.05 * (d % 8)});
  }
  const char* names[] = {"龙之谷", "星座", "花语"};
  for (int theme = 0; theme < 3; ++theme) {
    history::ThemeSeries series{theme + 1, names[theme], {}};
    for (int d = 0; d < days; ++d) {
      // Counts out of 10, capped there. After a week (d = 6) the themes stand at 8, 9 and 10, so
      // only the last one is complete.
      series.points.push_back({MidnightBefore(now) - (days - 1 - d) * kDay, std::min(10, 2 + theme + d), 10});
    }
    charts.themes.push_back(std::move(series));
  }
  return charts;
}

// Holds a shown main window and a loop context whose tasks go through Qt's event queue. Each test
// adds a StatsController with a made-up reader, opens the page and turns the loop until the charts
// have changed.
class StatsPage : public ::testing::Test {
 protected:
  StatsPage() {
    // Answers come back through the Qt loop, as in the program.
    loop_.services = runtime::CurrentServices();
    // A queued call runs in the application object's thread once its loop turns, whichever thread
    // posted it. An answer therefore stays unseen until RunEventsUntil runs.
    loop_.services.post = [](std::function<void()> task) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    };
    context_.state.session.qq = "10001";
    view_.Show();
  }

  // Wraps a history maker as the controller's reader and notes each range asked for. The result
  // captures the fixture, which outlives the controllers because those are locals of the tests.
  stats::ChartReader Reader(std::function<history::HistoryCharts(ChartRange, std::int64_t)> make) {
    return [this, make](const std::string&, ChartRange range, std::int64_t now) {
      {
        // The reader runs on the worker while the test reads the list, so both sides lock. The
        // history is made outside the lock.
        const std::lock_guard lock(mutex_);
        ranges_.push_back(range);
      }
      return make(range, now);
    };
  }

  // Returns a copy, so the caller compares without holding the lock.
  std::vector<ChartRange> Ranges() {
    const std::lock_guard lock(mutex_);
    return ranges_;
  }

  TimeChartWidget* Chart(const char* name) const {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    auto* chart = Find<TimeChartWidget>(view_.Widget(), name);
    EXPECT_NE(chart, nullptr) << name;
    return chart;
  }

  // Shows page 统计 as a click on its tab does.
  void ShowStatsPage() {
    auto* tabs = Find<QTabWidget>(view_.Widget(), "分析选择夹");
    ASSERT_NE(tabs, nullptr);
    // Checks that the index still means this tab before switching to it.
    ASSERT_EQ(tabs->tabText(AnalysisPage::kStatsPage), Q("统计"));
    tabs->setCurrentIndex(AnalysisPage::kStatsPage);
  }

  // The order matters: the scope refers to the loop, and the context and the view refer to the
  // window. Destruction runs backwards, so the view goes before its window.
  runtime::LoopContext loop_;
  runtime::ScopedLoopContext scoped_{loop_};
  MainWindow window_;
  gamedata::GameContext context_{window_.info.activityLog};
  WindowView view_{window_};
  std::mutex mutex_;
  std::vector<ChartRange> ranges_;
};

TEST_F(StatsPage, EachChartShowsTheHistory) {
  stats::StatsController controller(window_.analysis, context_, Reader(BusyHistory));
  ShowStatsPage();
  const char* names[] = {"金币经验图", "每日卡片图", "炼卡炉使用率图", "套装完成度图"};
  // The read ends on another thread, so the test waits until none of the four charts is empty.
  ASSERT_TRUE(RunEventsUntil([&] {
    return std::none_of(std::begin(names), std::end(names), [&](const char* name) { return Chart(name)->Empty(); });
  }));
  // Exactly one read, for a week: showing the page must not ask twice.
  EXPECT_EQ(Ranges(), std::vector<ChartRange>{ChartRange::kWeek});
  EXPECT_TRUE(Find<QLabel>(view_.Widget(), "统计提示标签")->text().startsWith(Q("更新于 ")));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Chart(name)->isVisible());
    EXPECT_GE(Chart(name)->TimeTicks().size(), 3u) << "a week has its days on the axis";
  }

  TimeChartWidget* coins = Chart("金币经验图");
  EXPECT_EQ(coins->Shown().title, Q("金币与经验"));
  ASSERT_EQ(coins->Shown().series.size(), 2u);
  const auto& coinPoints = coins->Shown().series[0].points;
  EXPECT_EQ(coinPoints.front().value, 10000);
  EXPECT_GE(coins->ValueRange(false).max, coinPoints.back().value);
  EXPECT_LE(coins->ValueRange(false).min, 10000);
  // The coins start at 10000, so an axis from zero would flatten their growth.
  EXPECT_GT(coins->ValueRange(false).min, 0);
  EXPECT_TRUE(coins->HasRightAxis());
  EXPECT_LT(coins->ValueRange(true).max, 10000) << "experience on its own axis";
  EXPECT_LE(coins->TimeSpan().min, static_cast<double>(coins->Shown().from));
  EXPECT_GE(coins->TimeSpan().max, static_cast<double>(coins->Shown().to));
  const QString firstDate = QDateTime::fromSecsSinceEpoch(coinPoints.front().time).toString(Q("yyyy-MM-dd HH:mm"));
  EXPECT_EQ(coins->ToolTipAt(coins->PointPosition(0, 0).toPoint()), firstDate + Q("\n金币：10000\n经验：300"));

  TimeChartWidget* cards = Chart("每日卡片图");
  ASSERT_EQ(cards->Shown().series.size(), 5u);
  EXPECT_EQ(cards->Shown().style, TimeChartWidget::Style::kStackedBars);
  EXPECT_EQ(cards->Shown().series[2].name, Q("偷卡"));
  EXPECT_EQ(cards->ValueRange(false).min, 0);
  EXPECT_GE(cards->ValueRange(false).max, 6 + 4 + 1 + 1 + 1);
  const auto& firstDay = cards->Shown().series[0].points.front();
  // Series 4 is the last of the stack, and one pixel down points into the column. The tooltip
  // still lists all five kinds, including the one at zero.
  EXPECT_EQ(cards->ToolTipAt(cards->PointPosition(4, 0).toPoint() + QPoint(0, 1)),
            QDateTime::fromSecsSinceEpoch(firstDay.time).toString(Q("yyyy-MM-dd")) +
                Q("\n炼卡：4\n取卡：3\n偷卡：1\n买卡：0\n抽卡：1"));

  TimeChartWidget* stoves = Chart("炼卡炉使用率图");
  EXPECT_TRUE(stoves->Shown().percent);
  EXPECT_EQ(stoves->ValueRange(false).min, 0);
  // The week's values end at 0.8, yet a percent axis runs to 1.
  EXPECT_EQ(stoves->ValueRange(false).max, 1);
  EXPECT_TRUE(stoves->ToolTipAt(stoves->PointPosition(0, 0).toPoint() + QPoint(0, 1)).endsWith(Q("使用率：50%")));

  TimeChartWidget* themes = Chart("套装完成度图");
  ASSERT_EQ(themes->Shown().series.size(), 3u);
  // The fixture lists this theme last; it comes first here because it is at 10 of 10.
  EXPECT_EQ(themes->Shown().series[0].name, Q("花语")) << "the furthest along first";
  EXPECT_EQ(themes->Shown().series[0].points.back().value, 1.0);
}

TEST_F(StatsPage, TheRangeChooserReadsAgainWithTheNewRange) {
  stats::StatsController controller(window_.analysis, context_, Reader(BusyHistory));
  ShowStatsPage();
  // Waits for the first read, so that the changes below come from the chooser.
  ASSERT_TRUE(RunEventsUntil([&] { return !Chart("每日卡片图")->Empty(); }));
  auto* chooser = Find<QComboBox>(view_.Widget(), "统计范围组合框");
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->count(), 4);
  EXPECT_EQ(chooser->currentText(), Q("周"));

  // The week showed 7 points, so 31 and then 2 each tell a new answer from the one before. The day
  // range comes last because the axis check after the loop needs it.
  const struct {
    int item;
    ChartRange range;
    std::size_t days;
  } cases[] = {{AnalysisPage::kStatsMonth, ChartRange::kMonth, 31}, {AnalysisPage::kStatsDay, ChartRange::kDay, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    chooser->setCurrentIndex(c.item);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit chooser->activated(c.item);  // the player's pick from the list
    ASSERT_TRUE(RunEventsUntil([&] { return Chart("每日卡片图")->Shown().series[0].points.size() == c.days; }));
    EXPECT_EQ(Ranges().back(), c.range);
  }
  const TimeChartWidget* coins = Chart("金币经验图");
  for (const TimeChartWidget::Tick& tick : coins->TimeTicks()) {
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(tick.at)).time().minute(), 0)
        << "a day's axis counts hours";
  }
}

TEST_F(StatsPage, AnEmptyHistorySaysThereIsNoData) {
  stats::StatsController controller(window_.analysis, context_,
                                    Reader([](ChartRange, std::int64_t now) {
                                      history::HistoryCharts charts;
                                      charts.from = now - 7 * kDay;
                                      charts.to = now;
                                      // Seven entries of nothing but zeros: days without a single
                                      // card must count as no data, just as missing samples do.
                                      for (int d = 0; d < 7; ++d) charts.perDay.push_back({now - d * kDay, 0, 0, 0, 0, 0});
                                      return charts;
                                    }));
  ShowStatsPage();
  auto* note = Find<QLabel>(view_.Widget(), "统计提示标签");
  ASSERT_TRUE(RunEventsUntil([&] { return note->text().startsWith(Q("暂无数据")); }));
  for (const char* name : {"金币经验图", "每日卡片图", "炼卡炉使用率图", "套装完成度图"}) {
    SCOPED_TRACE(name);
    TimeChartWidget* chart = Chart(name);
    EXPECT_TRUE(chart->Empty());
    // The pointer is in the middle of the plot, so only the lack of data can explain an empty
    // tooltip.
    EXPECT_TRUE(chart->ToolTipAt(chart->PlotArea().center()).isEmpty());
  }
}

}  // namespace
}  // namespace tallowby::ui::qt
