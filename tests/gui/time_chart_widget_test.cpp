// SPDX-License-Identifier: GPL-3.0-or-later
// The chart of values over time on its own: the date ticks each span gets, the value axes, the
// labels of values, and what the pointer's tooltip says.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "gui_test_support.h"
#include "ui/qt/time_chart_widget.h"

namespace tallowby::ui::qt {
namespace {

using testing::Q;
using Style = TimeChartWidget::Style;

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

// Local rather than UTC, because the ticks and tooltips are checked in local time; the tests then
// hold in any time zone.
qint64 LocalMidnight(int year, int month, int day) { return QDate(year, month, day).startOfDay().toSecsSinceEpoch(); }

// A chart of the window's size with one series of a point per `every` seconds across [from, to].
TimeChartWidget::Chart Spanning(qint64 from, qint64 to, qint64 every, Style style = Style::kLines) {
  // The fields are title, style, percent, from, to and the series; each series has a name, its
  // points and whether it uses the right axis.
  TimeChartWidget::Chart chart{Q("图"), style, false, from, to, {{Q("金币"), {}, false}}};
  // Values stay within 100 to 106, since the tick test is about times. With a point every seven
  // days the remainder is always 0, so that line is flat at 100.
  for (qint64 t = from; t <= to; t += every) chart.series[0].points.push_back({t, 100.0 + static_cast<double>((t - from) % 7)});
  return chart;
}

// One bare widget without a window or controller around it: a test sets a chart and asks the
// widget for its ticks, ranges, positions and texts. Nearly everything is computed without showing
// it.
class TimeChartTest : public ::testing::Test {
 protected:
  // So narrow a widget leaves little room for labels, which makes the crowding check mean
  // something.
  TimeChartTest() { widget.resize(206, 190); }
  TimeChartWidget widget;
};

TEST_F(TimeChartTest, EachSpanGetsDateTicksOfItsOwnUnitThatDoNotCrowd) {
  // 09:20:34, on no boundary of any unit, so ticks merely counted from the start of the span would
  // fail.
  const qint64 start = LocalMidnight(2026, 12, 8) + 9 * kHour + 1234;
  const struct {
    const char* span;
    qint64 length;
    qint64 every;
    // Holds for every tick's local time.
    std::function<bool(const QDateTime&)> onBoundary;
    // The patterns for a day and a year allow a second form: a date among the hours, a year among
    // the months.
    QString pattern;  // what each label looks like
  } cases[] = {
      {"a day", kDay, 600, [](const QDateTime& t) { return t.time().minute() == 0 && t.time().second() == 0; },
       Q("^(\\d\\d:00|\\d\\d-\\d\\d)$")},
      {"a week", 7 * kDay, kHour, [](const QDateTime& t) { return t.time() == QTime(0, 0); }, Q("^\\d\\d-\\d\\d$")},
      {"a month", 31 * kDay, kDay, [](const QDateTime& t) { return t.time() == QTime(0, 0); }, Q("^\\d\\d-\\d\\d$")},
      {"a year", 365 * kDay, kDay,
       [](const QDateTime& t) { return t.time() == QTime(0, 0) && t.date().day() == 1; }, Q("^(\\d+月|\\d{4})$")},
      {"six years", 6 * 365 * kDay, 7 * kDay,
       [](const QDateTime& t) { return t.time() == QTime(0, 0) && t.date().dayOfYear() == 1; }, Q("^\\d{4}$")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    widget.SetChart(Spanning(start, start + c.length, c.every));
    const std::vector<TimeChartWidget::Tick> ticks = widget.TimeTicks();
    ASSERT_GE(ticks.size(), 3u);
    const TimeChartWidget::Range span = widget.TimeSpan();
    // Turns a distance in time into pixels, so that tick gaps can be compared with text widths.
    const double pixelsPerSecond = widget.PlotArea().width() / (span.max - span.min);
    // Points into the ticks vector, which does not change during the loop.
    const TimeChartWidget::Tick* lastLabelled = nullptr;
    int labelled = 0;
    for (const TimeChartWidget::Tick& tick : ticks) {
      SCOPED_TRACE(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(tick.at)).toString().toStdString());
      EXPECT_GE(tick.at, span.min);
      EXPECT_LE(tick.at, span.max);
      EXPECT_TRUE(c.onBoundary(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(tick.at))));
      // A tick may go without a label, but it must still lie within the span and on its boundary,
      // so only the label checks are skipped.
      if (tick.label.isEmpty()) continue;
      ++labelled;
      EXPECT_TRUE(QRegularExpression(c.pattern).match(tick.label).hasMatch()) << tick.label.toStdString();
      if (lastLabelled) {
        const double gap = (tick.at - lastLabelled->at) * pixelsPerSecond;
        // Labels centred on their ticks need half of each width between them: widths of 30 and 34
        // need 32 pixels.
        const int halves = (widget.fontMetrics().horizontalAdvance(tick.label) +
                            widget.fontMetrics().horizontalAdvance(lastLabelled->label)) / 2;
        EXPECT_GE(gap, halves) << "labels would overlap";
      }
      lastLabelled = &tick;
    }
    EXPECT_GE(labelled, 2);
  }
}

TEST_F(TimeChartTest, ValueAxesFitTheirSeries) {
  const qint64 t = LocalMidnight(2026, 12, 8);
  // The coins differ by 1650 and the experience by 1. On one shared axis the experience would be a
  // flat line at the bottom.
  TimeChartWidget::Chart chart{Q("金币与经验"), Style::kLines, false, t, t + 2 * kDay,
                               {{Q("金币"), {{t, 10250}, {t + kDay, 11900}}, false},
                                {Q("经验"), {{t, 3}, {t + kDay, 4}}, true}}};
  widget.SetChart(chart);
  TimeChartWidget::Range coins = widget.ValueRange(false);
  EXPECT_LE(coins.min, 10250);
  EXPECT_GE(coins.max, 11900);
  EXPECT_GT(coins.min, 0) << "coins far from zero: the axis zooms in on them";
  EXPECT_LT(coins.max - coins.min, 4000);
  ASSERT_TRUE(widget.HasRightAxis());
  const TimeChartWidget::Range experience = widget.ValueRange(true);
  EXPECT_LE(experience.min, 3);
  EXPECT_GE(experience.max, 4);
  EXPECT_LT(experience.max, 100) << "experience has its own axis, not the coins'";
  // The axis ends on ticks, so its lowest and highest labels are the range itself.
  EXPECT_EQ(widget.ValueTicks(false).front().at, coins.min);
  EXPECT_EQ(widget.ValueTicks(false).back().at, coins.max);

  // One value alone still spans an axis.
  chart.series = {{Q("金币"), {{t, 500}}, false}};
  // With a single value the lowest and highest are equal, and an axis drawn from them would have
  // no height. The range must widen on both sides.
  widget.SetChart(chart);
  coins = widget.ValueRange(false);
  EXPECT_LT(coins.min, 500);
  EXPECT_GT(coins.max, 500);
  EXPECT_FALSE(widget.HasRightAxis());

  // Stacked bars: from zero up to the highest day's sum.
  chart.style = Style::kStackedBars;
  // The days sum to 4 + 3 = 7 and 1 + 9 = 10. No single value exceeds 9, so a maximum of at least
  // 10 shows that the stack was summed.
  chart.series = {{Q("炼卡"), {{t, 4}, {t + kDay, 1}}, false}, {Q("取卡"), {{t, 3}, {t + kDay, 9}}, false}};
  widget.SetChart(chart);
  const TimeChartWidget::Range cards = widget.ValueRange(false);
  EXPECT_EQ(cards.min, 0);
  EXPECT_GE(cards.max, 10);
  EXPECT_LT(cards.max, 20);
  EXPECT_GE(widget.TimeSpan().max, t + 2 * kDay) << "the last day's column is whole";

  // The same bars as before, so the range of 0 to 1 comes from the percent flag and not from the
  // data.
  chart.percent = true;
  widget.SetChart(chart);
  EXPECT_EQ(widget.ValueRange(false).min, 0);
  EXPECT_EQ(widget.ValueRange(false).max, 1);
  EXPECT_EQ(widget.ValueTicks(false).back().label, Q("100%"));
}

// Lines and steps name even a single series, bars only from two series up, and a chart without
// series has an empty legend.
TEST_F(TimeChartTest, TheLegendNamesEveryLineButNotALoneSeriesOfBars) {
  const qint64 t = LocalMidnight(2026, 12, 8);
  const TimeChartWidget::Series one{Q("龙之谷"), {{t, 0.4}}, false};
  const TimeChartWidget::Series two{Q("星座"), {{t, 0.2}}, false};
  const struct {
    Style style;
    std::vector<TimeChartWidget::Series> series;
    QStringList legend;
  } cases[] = {
      {Style::kSteps, {one}, {Q("龙之谷")}},  // a theme's only line still says which theme it is
      {Style::kLines, {one, two}, {Q("龙之谷"), Q("星座")}},
      {Style::kStackedBars, {one, two}, {Q("龙之谷"), Q("星座")}},
      {Style::kStackedBars, {one}, {}},
      {Style::kLines, {}, {}},
  };
  for (const auto& c : cases) {
    widget.SetChart({Q("图"), c.style, true, t, t + kDay, c.series});
    EXPECT_EQ(widget.LegendNames(), c.legend) << static_cast<int>(c.style) << " " << c.series.size();
  }
}

// Axis text divides by 万 (10,000) or 亿 (100,000,000), keeps one decimal and drops a trailing zero:
// 12345 becomes 1.2万 and 20000 becomes 2万. Exact text keeps every digit. The unit goes by
// magnitude, so -30000 is shortened too.
TEST(TimeChartValueText, AxesShortenAndTooltipsTellExactly) {
  const struct {
    double value;
    bool percent;
    bool exact;
    const char* text;
  } cases[] = {
      {999, false, false, "999"},        {12345, false, false, "1.2万"},  {150000000, false, false, "1.5亿"},
      {20000, false, false, "2万"},      {123456, false, true, "123456"}, {0.5, true, false, "50%"},
      {0.625, true, true, "62.5%"},      {1, true, true, "100%"},         {-30000, false, false, "-3万"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeChartWidget::ValueText(c.value, c.percent, c.exact), Q(c.text)) << c.value;
  }
}

// Neighbouring ticks never share a label: a unit shortens a label only while one decimal of it
// still tells the ticks apart.
TEST(TimeChartValueText, AxisTicksStayApart) {
  // The step decides the unit. 99970 and 99975 would both round to 10万, so they stay in full. A
  // step of 1000 is 0.1万, which one decimal can show, giving 12.1万. For 150000000 a step of 1e7 is
  // 0.1亿 and gives 1.5亿, but 1e6 is 0.01亿, so the text falls back to 15000万.
  const struct {
    double value;
    double step;
    const char* text;
  } cases[] = {
      {99970, 5, "99970"},       {99975, 5, "99975"},     {120000, 1000, "12万"},  {121000, 1000, "12.1万"},
      {150000000, 1e7, "1.5亿"}, {150000000, 1e6, "15000万"}, {999, 100, "999"},  {0.25, 0.25, "25%"},
  };
  for (const auto& c : cases) {
    // Only the last row has a step of 0.25, which marks it as the percent case.
    EXPECT_EQ(TimeChartWidget::AxisText(c.value, c.step, c.step == 0.25), Q(c.text)) << c.value << " " << c.step;
  }
}

TEST_F(TimeChartTest, CoinsThatHardlyMoveStillGetDistinctAxisLabels) {
  const qint64 t = LocalMidnight(2026, 12, 8);
  // The values are 10 apart just under 100000; shortened to one decimal of 万 both would read
  // 10.0万.
  widget.SetChart({Q("金币与经验"), Style::kLines, false, t, t + kDay,
                   {{Q("金币"), {{t + kHour, 99980}, {t + 2 * kHour, 99970}}, false}}});
  QStringList labels;
  for (const TimeChartWidget::Tick& tick : widget.ValueTicks(false)) labels << tick.label;
  // removeDuplicates returns how many entries it took out, so 0 means that all labels differ and
  // the list is still whole.
  EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(QStringLiteral(" ")).toStdString();
  EXPECT_GE(labels.size(), 2);
}

TEST_F(TimeChartTest, TheTooltipTellsThePointsDateAndValues) {
  const qint64 t = LocalMidnight(2026, 12, 8);
  // Both series have their points at the same two times, so one tooltip can give the coins and the
  // experience together.
  widget.SetChart({Q("金币与经验"), Style::kLines, false, t, t + 2 * kDay,
                   {{Q("金币"), {{t + 10 * kHour, 10250}, {t + kDay + 30 * 60, 11900}}, false},
                    {Q("经验"), {{t + 10 * kHour, 3}, {t + kDay + 30 * 60, 4}}, true}}});
  // The series index comes first, then the point's index.
  const QPoint second = widget.PointPosition(0, 1).toPoint();
  EXPECT_EQ(widget.ToolTipAt(second), Q("2026-12-09 00:30\n金币：11900\n经验：4"));
  EXPECT_EQ(widget.ToolTipAt(second + QPoint(4, 30)), widget.ToolTipAt(second)) << "near the point's time is enough";
  EXPECT_TRUE(widget.ToolTipAt(QPoint(second.x(), 1)).isEmpty()) << "the title row is not the plot";
  // The points are 14.5 hours apart in a span of 48, so about 62 pixels at most in this widget.
  // Halfway is some 30 pixels from either, which must already be out of reach.
  const QPoint between((widget.PointPosition(0, 0).toPoint().x() + second.x()) / 2, second.y());
  EXPECT_TRUE(widget.ToolTipAt(between).isEmpty()) << "far from every point";

  // The tooltip shows up on hover.
  widget.show();
  // Sent straight to the widget, so the test need not wait for Qt's hover delay.
  QHelpEvent hover(QEvent::ToolTip, second, widget.mapToGlobal(second));
  QCoreApplication::sendEvent(&widget, &hover);
  EXPECT_EQ(QToolTip::text(), Q("2026-12-09 00:30\n金币：11900\n经验：4"));
  // The tooltip belongs to the whole application and would otherwise stay for later tests.
  QToolTip::hideText();

  // A day's column names every kind, the ones that stayed at zero too.
  widget.SetChart({Q("每日卡片"), Style::kStackedBars, false, t, t + 2 * kDay,
                   {{Q("炼卡"), {{t, 4}, {t + kDay, 1}}, false}, {Q("偷卡"), {{t, 0}}, false}}});
  EXPECT_EQ(widget.ToolTipAt(widget.PointPosition(0, 1).toPoint() + QPoint(0, 2)), Q("2026-12-09\n炼卡：1\n偷卡：0"));
  EXPECT_EQ(widget.ToolTipAt(widget.PointPosition(1, 0).toPoint()), Q("2026-12-08\n炼卡：4\n偷卡：0"));
}

TEST_F(TimeChartTest, AChartWithoutPointsSaysSoAndHasNoTooltip) {
  // The series exists but holds no points, and the span has zero length. Empty() must go by the
  // points, and nothing may divide by the span.
  widget.SetChart({Q("套装完成度"), Style::kSteps, true, 0, 0, {{Q("龙之谷"), {}, false}}});
  EXPECT_TRUE(widget.Empty());
  EXPECT_EQ(TimeChartWidget::NoDataText(), Q("暂无数据"));
  EXPECT_TRUE(widget.ToolTipAt(widget.PlotArea().center()).isEmpty());
  QImage image(widget.size(), QImage::Format_ARGB32);
  widget.render(&image);  // paints without a span or a point
}

}  // namespace
}  // namespace tallowby::ui::qt
