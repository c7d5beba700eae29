// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/chart_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "history/history_csv.h"

namespace tallowby::history {
namespace {

// Turns history data into SVG text by appending to one string. RenderChartSvg picks a chart
// function, which builds a Plot to map times and values to pixels, then writes the opening, the
// axes, the data, the legend and the closing tag. That order matters, because SVG paints later
// elements over earlier ones and the grid must lie under the data. Where a scale depends on the
// data, its top is found in a first pass, before a point or bar is placed. Names and titles go
// through XmlEscape on their way into the text.
constexpr int kLeft = 70;
// The margins are in pixels and hold the axis labels; at the default 760 by 320 they leave a plot
// area of 620 by 242.
constexpr int kRight = 70;
constexpr int kTop = 34;
constexpr int kBottom = 44;
constexpr int kLegendRow = 18;
// The value ticks are a target for choosing the step, while the time ticks count intervals: six
// intervals give seven labels.
constexpr int kValueTicks = 5;
constexpr int kTimeTicks = 6;

constexpr const char* kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Colours repeat after the palette ends: index 10 gets the same colour as index 0.
const char* Colour(std::size_t index) { return kPalette[index % std::size(kPalette)]; }

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// A round step of about (top / ticks): 1, 2 or 5 times a power of ten.
double NiceStep(double top, int ticks) {
  // A top below 1 is raised to 1, so log10 never gets zero or a negative number. With a top of 730
  // and 5 ticks, raw is 146 and power is 100; 1 * 100 is too small, so the step becomes 200.
  const double raw = std::max(top, 1.0) / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * power) return m * power;
  }
  // A fallback for rounding at the edge of a decade; otherwise the multiple 10 in the loop already
  // covers the raw step.
  return 10.0 * power;
}

std::string Whole(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// The plot area and the scales of one chart.
class Plot {
 public:
  // The end is kept at least one second after the start, so X never divides by zero, even for a
  // range of a single instant. The options are held by reference and must outlive the Plot.
  Plot(const SvgOptions& options, int height, std::int64_t from, std::int64_t to)
      : options_(options), height_(height), from_(from), to_(std::max(to, from + 1)) {}

  // Linear in time: at width 760, the middle of the range lands at 70 + 620 / 2 = 380. Times
  // outside the range are not clamped.
  double X(std::int64_t time) const {
    return kLeft + static_cast<double>(time - from_) * Width() / static_cast<double>(to_ - from_);
  }
  // SVG's y grows downward, so a larger value gives a smaller y. At height 320, value 0 lies at 34
  // + 242 = 276 and value `top` at 34. A `top` of zero or less puts everything on the base line.
  double Y(double value, double top) const {
    return kTop + Height() - (top <= 0 ? 0 : value / top * Height());
  }
  double Width() const { return options_.width - kLeft - kRight; }
  double Height() const { return height_ - kTop - kBottom; }
  std::int64_t From() const { return from_; }
  std::int64_t To() const { return to_; }

  std::string Time(std::int64_t time, const char* format) const {
    return options_.formatTime ? options_.formatTime(time, format) : LocalTimeText(time, format);
  }
  // A short day-range axis shows hours; longer ones show dates.
  const char* AxisFormat() const { return to_ - from_ <= 2 * 86400 ? "%H:%M" : "%m-%d"; }

  // Leaves the svg element open, so the caller must append the closing tag. `totalHeight` includes
  // the extra legend rows while the scales use only the plot's own height, so a longer legend
  // makes the image taller without squeezing the chart.
  void Open(std::string& svg, int totalHeight, std::string_view title) const {
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(options_.width) + "\" height=\"" +
           std::to_string(totalHeight) + "\" viewBox=\"0 0 " + std::to_string(options_.width) + " " +
           std::to_string(totalHeight) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<title>" + XmlEscape(title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"20\" font-size=\"14\" font-weight=\"bold\">" +
           XmlEscape(title) + "</text>\n";
  }

  // The date axis at the bottom.
  void TimeAxis(std::string& svg) const {
    const double base = kTop + Height();
    svg += "<g class=\"time-axis\" stroke=\"#333333\"><line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(base) +
           "\" x2=\"" + Number(kLeft + Width()) + "\" y2=\"" + Number(base) + "\"/></g>\n";
    for (int i = 0; i <= kTimeTicks; ++i) {
      // Multiplying before dividing keeps the integer arithmetic close, and makes the last tick
      // fall exactly on the end of the range.
      const std::int64_t time = from_ + (to_ - from_) * i / kTimeTicks;
      const double x = X(time);
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(base) + "\" x2=\"" + Number(x) + "\" y2=\"" +
             Number(base + 4) + "\" stroke=\"#333333\"/>";
      svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(base + 17) + "\" text-anchor=\"middle\">" +
             XmlEscape(Time(time, AxisFormat())) + "</text>\n";
    }
  }

  // A value axis with grid lines, on the left or the right; `percent` writes its labels as shares.
  void ValueAxis(std::string& svg, double top, double step, bool right, std::string_view label, bool percent) const {
    const double x = right ? kLeft + Width() : kLeft;
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(x) + "\" y2=\"" +
           Number(kTop + Height()) + "\" stroke=\"#333333\"/>\n";
    // The half step of slack keeps the topmost label when repeated addition of a step such as 0.2
    // drifts slightly past `top`. The step must be above zero, or the loop would not end.
    for (double value = 0; value <= top + step / 2; value += step) {
      const double y = Y(value, top);
      // Only the left axis draws grid lines, so a chart with two value axes does not get two
      // grids.
      if (!right) {
        svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(kLeft + Width()) +
               "\" y2=\"" + Number(y) + "\" stroke=\"#e0e0e0\"/>";
      }
      svg += "<text x=\"" + Number(right ? x + 6 : x - 6) + "\" y=\"" + Number(y + 4) + "\" text-anchor=\"" +
             (right ? "start" : "end") + "\">" + (percent ? Whole(value * 100) + "%" : Whole(value)) + "</text>\n";
    }
    svg += "<text x=\"" + Number(right ? x + 6 : x - 6) + "\" y=\"" + Number(kTop - 6) + "\" text-anchor=\"" +
           (right ? "start" : "end") + "\">" + XmlEscape(label) + "</text>\n";
  }

  // One legend entry per series under the plot, several to a row.
  void Legend(std::string& svg, const std::vector<std::pair<std::string, const char*>>& entries) const {
    constexpr int kEntryWidth = 150;
    // At width 760 this gives 620 / 150 = 4 entries to a row; a very narrow chart still gets one,
    // which keeps the divisions below valid.
    const int perRow = std::max(1, static_cast<int>(Width()) / kEntryWidth);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int row = static_cast<int>(i) / perRow;
      const int column = static_cast<int>(i) % perRow;
      const double x = kLeft + column * kEntryWidth;
      // The first row sits inside the bottom margin, under the time labels; further rows run below
      // the plot's height, into the space the caller added through `totalHeight`.
      const double y = height_ - 8 + row * kLegendRow;
      svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y - 9) + "\" width=\"10\" height=\"10\" fill=\"" +
             entries[i].second + "\"/><text x=\"" + Number(x + 14) + "\" y=\"" + Number(y) + "\">" +
             XmlEscape(entries[i].first) + "</text>\n";
    }
  }

  // Lets a caller size the image before a Plot exists. The entry width of 150 and the rounding
  // must match Legend, or entries would fall outside the image. The division rounds up: 5 entries
  // at 4 to a row give (5 + 3) / 4 = 2 rows, and no entries give 0.
  static int LegendRows(std::size_t entries, int width) {
    const int perRow = std::max(1, (width - kLeft - kRight) / 150);
    return (static_cast<int>(entries) + perRow - 1) / perRow;
  }

  void NoData(std::string& svg) const {
    svg += "<text x=\"" + Number(kLeft + Width() / 2) + "\" y=\"" + Number(kTop + Height() / 2) +
           "\" text-anchor=\"middle\" fill=\"#777777\">这段时间没有记录</text>\n";
  }

 private:
  const SvgOptions& options_;
  int height_;
  std::int64_t from_;
  std::int64_t to_;
};

// Rounds the largest value up to a whole number of steps: 730 has step 200, so the top is 800. The
// result is at least one step, so an all-zero series still gets a scale above zero.
double TopOf(double largest) {
  const double step = NiceStep(largest, kValueTicks);
  return std::max(step, std::ceil(largest / step) * step);
}

// A line through `points` (x, y), with a dot and a tooltip on each.
void Line(std::string& svg, const std::vector<std::pair<double, double>>& points, const std::vector<std::string>& tips,
          const char* colour) {
  // `tips` must hold at least one text for each point, since both are read by the same index.
  if (points.empty()) return;
  svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.5\" points=\"";
  for (const auto& [x, y] : points) svg += Number(x) + "," + Number(y) + " ";
  svg += "\"/>\n<g fill=\"" + std::string(colour) + "\">";
  for (std::size_t i = 0; i < points.size(); ++i) {
    svg += "<circle cx=\"" + Number(points[i].first) + "\" cy=\"" + Number(points[i].second) + "\" r=\"2.5\"><title>" +
           XmlEscape(tips[i]) + "</title></circle>";
  }
  svg += "</g>\n";
}

// Coins and experience each get a scale of their own, coins on the left and experience on the
// right, so heights of the two lines cannot be compared with each other.
std::string ProfileSvg(const HistoryCharts& charts, const SvgOptions& options) {
  const Plot plot(options, options.height, charts.from, charts.to);
  std::string svg;
  plot.Open(svg, options.height + kLegendRow, "金币与经验");
  double coinsTop = 0;
  double experienceTop = 0;
  for (const ProfilePoint& point : charts.profile) {
    coinsTop = std::max(coinsTop, static_cast<double>(point.coins));
    experienceTop = std::max(experienceTop, static_cast<double>(point.experience));
  }
  coinsTop = TopOf(coinsTop);
  experienceTop = TopOf(experienceTop);
  // Both axes are cut into the same five parts, so the right axis's labels line up with the left
  // axis's grid lines. A coin top of 800 gives labels 160 apart.
  plot.ValueAxis(svg, coinsTop, coinsTop / kValueTicks, false, "金币", false);
  plot.ValueAxis(svg, experienceTop, experienceTop / kValueTicks, true, "经验", false);
  plot.TimeAxis(svg);
  std::vector<std::pair<double, double>> coins;
  std::vector<std::pair<double, double>> experience;
  std::vector<std::string> coinTips;
  std::vector<std::string> experienceTips;
  // A second pass, because Y needs the final tops. Points and tips are added together, which keeps
  // their indexes in step for Line.
  for (const ProfilePoint& point : charts.profile) {
    const double x = plot.X(point.time);
    const std::string when = plot.Time(point.time, "%Y-%m-%d %H:%M");
    coins.emplace_back(x, plot.Y(static_cast<double>(point.coins), coinsTop));
    experience.emplace_back(x, plot.Y(static_cast<double>(point.experience), experienceTop));
    coinTips.push_back(when + " 金币 " + std::to_string(point.coins) + "，等级 " + std::to_string(point.level) +
                       "，卡片 " + std::to_string(point.boxFill) + " 张，抽卡 " + std::to_string(point.drawsLeft) + " 次");
    experienceTips.push_back(when + " 经验 " + std::to_string(point.experience));
  }
  Line(svg, coins, coinTips, Colour(0));
  Line(svg, experience, experienceTips, Colour(1));
  // The axes are drawn even without data; the notice then stands in the middle of an empty plot.
  if (charts.profile.empty()) plot.NoData(svg);
  plot.Legend(svg, {{"金币（左）", Colour(0)}, {"经验（右）", Colour(1)}});
  svg += "</svg>\n";
  return svg;
}

// Bars, one group per day: `values(day)` gives the group's bars.
template <typename Day, typename Values>
std::string DayBarsSvg(const HistoryCharts& charts, const std::vector<Day>& days, const SvgOptions& options,
                       std::string_view title, const std::vector<std::string>& names, Values values, bool percent) {
  // A single series gets no legend and no extra height, as the title already names it.
  const int legendRows = names.size() > 1 ? Plot::LegendRows(names.size(), options.width) : 0;
  // Bars stand on whole days: the axis runs from the first day's midnight to the end of the range.
  const std::int64_t from = days.empty() ? charts.from : std::min(charts.from, days.front().day);
  const Plot plot(options, options.height, from, charts.to);
  std::string svg;
  plot.Open(svg, options.height + legendRows * kLegendRow, title);
  double largest = percent ? 1.0 : 0.0;
  for (const Day& day : days) {
    for (const double value : values(day)) largest = std::max(largest, value);
  }
  const double top = percent ? 1.0 : TopOf(largest);
  // Counts get a fitted scale: a largest value of 12 gives step 5 and top 15, so the labels are 0,
  // 5, 10 and 15. Shares always run from 0 to 100% in steps of 20%.
  plot.ValueAxis(svg, top, percent ? 0.2 : NiceStep(top, kValueTicks), false, percent ? "占比" : "张", percent);
  plot.TimeAxis(svg);
  for (std::size_t d = 0; d < days.size(); ++d) {
    const std::int64_t start = std::max(days[d].day, plot.From());
    // A day missing from the list (one no sample watched) leaves a gap instead of a wider bar.
    const std::int64_t next = d + 1 < days.size() ? days[d + 1].day : plot.To();
    // `next` is the smaller one on a day shortened by a clock change, so that day's bars do not
    // run into the following day.
    const std::int64_t end = std::min(next, days[d].day + 86400);
    const double left = plot.X(start);
    // The last day is cut off at the end of the range, and a group keeps at least one pixel so
    // that it does not vanish in a long range.
    const double width = std::max(1.0, plot.X(std::min(end, plot.To())) - left);
    const std::vector<double> group = values(days[d]);
    // The bars share 80% of the day's width, with 10% left free on each side. A day 100 pixels
    // wide with five bars gives bars of 16 pixels, the first one 10 pixels in.
    const double bar = width * 0.8 / static_cast<double>(std::max<std::size_t>(1, group.size()));
    const std::string date = plot.Time(days[d].day, "%Y-%m-%d");
    svg += "<g>";
    for (std::size_t k = 0; k < group.size(); ++k) {
      const double y = plot.Y(group[k], top);
      const std::string shown = percent ? Whole(group[k] * 100) + "%" : Whole(group[k]);
      // A rect is placed by its top left corner, so its height is the distance from the value down
      // to the base line. `names` needs an entry for each value in the group.
      svg += "<rect x=\"" + Number(left + width * 0.1 + bar * static_cast<double>(k)) + "\" y=\"" + Number(y) +
             "\" width=\"" + Number(bar) + "\" height=\"" + Number(plot.Y(0, top) - y) + "\" fill=\"" + Colour(k) +
             "\"><title>" + XmlEscape(date + " " + names[k] + " " + shown) + "</title></rect>";
    }
    svg += "</g>\n";
  }
  if (days.empty()) plot.NoData(svg);
  if (legendRows > 0) {
    std::vector<std::pair<std::string, const char*>> legend;
    // The same index picks the colour here and in the bars, which is what ties a legend entry to
    // its bar.
    for (std::size_t k = 0; k < names.size(); ++k) legend.emplace_back(names[k], Colour(k));
    plot.Legend(svg, legend);
  }
  svg += "</svg>\n";
  return svg;
}

std::string ThemesSvg(const HistoryCharts& charts, const SvgOptions& options) {
  const int legendRows = Plot::LegendRows(charts.themes.size(), options.width);
  const Plot plot(options, options.height, charts.from, charts.to);
  std::string svg;
  plot.Open(svg, options.height + legendRows * kLegendRow, "套卡收集进度");
  // The scale is fixed rather than fitted, so a full set always reaches the top of the plot.
  plot.ValueAxis(svg, 1.0, 0.2, false, "已集", true);
  plot.TimeAxis(svg);
  std::vector<std::pair<std::string, const char*>> legend;
  for (std::size_t i = 0; i < charts.themes.size(); ++i) {
    const ThemeSeries& theme = charts.themes[i];
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> tips;
    for (const ThemePoint& point : theme.points) {
      // A total of zero counts as a share of 0 instead of dividing by zero. Holding 3 of 12 gives
      // 0.25, a quarter of the way up.
      const double share = point.total > 0 ? static_cast<double>(point.held) / point.total : 0.0;
      points.emplace_back(plot.X(point.time), plot.Y(share, 1.0));
      tips.push_back(plot.Time(point.time, "%Y-%m-%d %H:%M") + " " + theme.name + " " + std::to_string(point.held) +
                     "/" + std::to_string(point.total));
    }
    // A theme without points draws nothing here, but keeps its colour and its legend entry.
    Line(svg, points, tips, Colour(i));
    legend.emplace_back(theme.name, Colour(i));
  }
  if (charts.themes.empty()) plot.NoData(svg);
  plot.Legend(svg, legend);
  svg += "</svg>\n";
  return svg;
}

}  // namespace

// The match is exact and case-sensitive; an unknown name gives nothing, and the caller decides
// what to do then.
std::optional<ChartKind> ChartKindNamed(std::string_view name) {
  if (name == "profile") return ChartKind::kProfile;
  if (name == "per-day") return ChartKind::kPerDay;
  if (name == "stove-use") return ChartKind::kStoveUse;
  if (name == "themes") return ChartKind::kThemes;
  return std::nullopt;
}

std::optional<ChartRange> ChartRangeNamed(std::string_view name) {
  if (name == "day") return ChartRange::kDay;
  if (name == "week") return ChartRange::kWeek;
  if (name == "month") return ChartRange::kMonth;
  if (name == "all") return ChartRange::kAll;
  return std::nullopt;
}

// Works byte by byte in one pass, so the entities it adds are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters pass unchanged; the cast to unsigned
// matters here, because with a signed char they would be negative and be taken for control
// characters.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line ends are not allowed in XML at all.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string RenderChartSvg(const HistoryCharts& charts, ChartKind kind, const SvgOptions& options) {
  switch (kind) {
    case ChartKind::kProfile:
      return ProfileSvg(charts, options);
    case ChartKind::kPerDay:
      // The titles in the list and the values from the lambda are paired by position, so a new
      // count must be added at the same place in both.
      return DayBarsSvg(charts, charts.perDay, options, "每日炼卡、取卡、偷卡、购卡、抽卡",
                        {"炼卡", "取卡", "偷卡", "购卡", "抽卡"},
                        [](const DayCounts& day) {
                          return std::vector<double>{static_cast<double>(day.refined), static_cast<double>(day.collected),
                                                     static_cast<double>(day.stolen), static_cast<double>(day.bought),
                                                     static_cast<double>(day.drawn)};
                        },
                        false);
    case ChartKind::kStoveUse:
      return DayBarsSvg(charts, charts.stoveUse, options, "每日炼炉使用率", {"炼炉使用率"},
                        [](const DayStoveUse& day) { return std::vector<double>{day.share}; }, true);
    case ChartKind::kThemes:
      return ThemesSvg(charts, options);
  }
  // Reached only for a value outside the enum; the result is then an empty string, not an empty
  // chart.
  return {};
}

}  // namespace tallowby::history
