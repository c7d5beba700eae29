// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/chart_svg.h"

#include <gtest/gtest.h>

#include "history/xml_check.h"

namespace tallowby::history {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 1772409600;  // a midnight

// Writes a time as whole hours since kStart and ignores the format, so two days in reads "t48"
// whatever the time zone of the machine.
std::string FixedTime(std::int64_t time, const char*) { return "t" + std::to_string((time - kStart) / 3600); }

// The middle day of perDay is all zeros and stoveUse has no entry for it, so both an empty day and
// a missing one are drawn.
HistoryCharts Fixture() {
  HistoryCharts charts;
  charts.from = kStart;
  charts.to = kStart + 3 * kDay;
  charts.profile = {{kStart + 3600, 100, 5, 1, 10, 2}, {kStart + 2 * kDay, 250, 40, 2, 12, 0}};
  charts.perDay = {{kStart, 2, 1, 0, 3, 1}, {kStart + kDay, 0, 0, 0, 0, 0}, {kStart + 2 * kDay, 5, 4, 1, 0, 2}};
  charts.stoveUse = {{kStart, 0.5}, {kStart + 2 * kDay, 1.0}};
  // The first name holds all five characters that XML reserves, beside one that is not ASCII.
  charts.themes = {{3, "<b>&\"花'</b>", {{kStart, 1, 10}, {kStart + kDay, 4, 10}}}, {4, "鸟", {{kStart, 2, 4}}}};
  return charts;
}

struct KindCase {
  ChartKind kind;
  int marks;  // points or bars, each with its tooltip
  const char* mark;
};

TEST(ChartSvgTest, EveryChartIsWellFormedWithATooltipOnEachMark) {
  const SvgOptions options{760, 320, FixedTime};
  // The counts follow from Fixture(): two profile entries with two circles each make 4, three days
  // of five values make 15 bars with zeros included, two stove days make 2, and the themes' two
  // points and one point make 3.
  for (const KindCase& c : {KindCase{ChartKind::kProfile, 4, "circle"}, KindCase{ChartKind::kPerDay, 15, "rect"},
                            KindCase{ChartKind::kStoveUse, 2, "rect"}, KindCase{ChartKind::kThemes, 3, "circle"}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const std::string svg = RenderChartSvg(Fixture(), c.kind, options);
    const testing::XmlCheck check = testing::CheckXml(svg);
    ASSERT_EQ(check.error, "") << svg;
    EXPECT_EQ(check.elements.at("svg"), 1);
    // Only a lower bound, since a chart may use the same element for something other than a mark;
    // the count of titles below is exact.
    EXPECT_GE(check.elements.at(c.mark), c.marks);
    // One title names the chart; each mark has its own.
    EXPECT_EQ(check.elements.at("title"), c.marks + 1);
    // Both axes are labelled: the dates below and the values beside.
    EXPECT_NE(svg.find(">t0<"), std::string::npos);
    // A chart of shares labels its zero as a percentage, the others as a plain number.
    EXPECT_TRUE(svg.find(">0<") != std::string::npos || svg.find(">0%<") != std::string::npos);
  }
}

TEST(ChartSvgTest, NamesFromTheDataAreEscaped) {
  const std::string svg = RenderChartSvg(Fixture(), ChartKind::kThemes, {760, 320, FixedTime});
  ASSERT_EQ(testing::CheckXml(svg).error, "");
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;b&gt;&amp;&quot;花&apos;&lt;/b&gt;"), std::string::npos);
  // The tooltip is escaped as well as the legend or label: "1/10" comes from the theme's first
  // point, {kStart, 1, 10}.
  EXPECT_NE(svg.find("t0 &lt;b&gt;&amp;&quot;花&apos;&lt;/b&gt; 1/10"), std::string::npos);
}

TEST(ChartSvgTest, TooltipsTellTheDayAndTheValue) {
  const std::string bars = RenderChartSvg(Fixture(), ChartKind::kPerDay, {760, 320, FixedTime});
  // The third day starts 48 hours after kStart, and 5 is the first value of its entry.
  EXPECT_NE(bars.find("<title>t48 炼卡 5</title>"), std::string::npos);
  const std::string use = RenderChartSvg(Fixture(), ChartKind::kStoveUse, {760, 320, FixedTime});
  EXPECT_NE(use.find("<title>t0 炼炉使用率 50%</title>"), std::string::npos);
}

TEST(ChartSvgTest, AnEmptyRangeStillDrawsItsAxes) {
  // Only the range is set; every series stays empty, so the scales have no values to be worked out
  // from.
  HistoryCharts empty;
  empty.from = kStart;
  empty.to = kStart + kDay;
  for (const ChartKind kind : {ChartKind::kProfile, ChartKind::kPerDay, ChartKind::kStoveUse, ChartKind::kThemes}) {
    const std::string svg = RenderChartSvg(empty, kind, {760, 320, FixedTime});
    EXPECT_EQ(testing::CheckXml(svg).error, "") << svg;
    EXPECT_NE(svg.find("这段时间没有记录"), std::string::npos);
  }
}

TEST(ChartSvgTest, ControlCharactersCannotBreakTheImage) {
  // Control characters turn into spaces, but a tab is legal in XML and stays. The literal is split
  // because b and c are hex digits and would otherwise be read as part of the escapes.
  EXPECT_EQ(XmlEscape("a\x01" "b\x1f" "c\td"), "a b c\td");
}

TEST(ChartSvgTest, NamesOfKindsAndRanges) {
  EXPECT_EQ(ChartKindNamed("per-day"), ChartKind::kPerDay);
  EXPECT_EQ(ChartKindNamed("stove-use"), ChartKind::kStoveUse);
  // Names match by exact case, and an unknown one gives an empty result instead of a default.
  EXPECT_FALSE(ChartKindNamed("Profile"));
  EXPECT_EQ(ChartRangeNamed("month"), ChartRange::kMonth);
  EXPECT_FALSE(ChartRangeNamed("year"));
}

}  // namespace
}  // namespace tallowby::history
