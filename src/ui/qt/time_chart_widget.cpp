// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/time_chart_widget.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tallowby::ui::qt {
namespace {

// Paints a chart over time as lines, steps or stacked bars, with a date axis, one or two value
// axes, a legend and tooltips. ComputeLayout derives the geometry from the chart, the font and the
// widget's size each time it is called, and nothing is cached, so painting, tooltips and the query
// methods agree while those inputs stay the same. XOf and YOf turn times and values into pixels of
// that layout. SetChart stores the data and requests a repaint.
constexpr int kMargin = 4;
constexpr int kSwatch = 10;
constexpr int kMaxLegendRows = 3;
// How far from a point's column the pointer may be for its tooltip, in pixels.
constexpr int kHoverReach = 16;
constexpr QRgb kColors[] = {0x3C78C8, 0xE08A2C, 0x3CA04C, 0xC84040, 0x8C5CC8, 0x2CA0A0, 0x9C6B3C};

// Colours repeat after seven series, so index 7 looks like index 0. This QColor constructor
// ignores alpha, so the table's entries come out opaque.
QColor SeriesColor(std::size_t index) { return QColor(kColors[index % std::size(kColors)]); }

QDateTime Local(double time) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(time))); }

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
  // Written as a negation so that NaN takes this way out too, along with zero and negative input,
  // before the logarithm.
  if (!(raw > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  // For raw 230 the power is 100 and the fraction 2.3, which gives 500. A fraction above 5 moves
  // up to the next power, so 700 gives 1000.
  const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
  return nice * power;
}

// Trims "1.0" to "1".
QString Short(double value) {
  QString text = QString::number(value, 'f', 1);
  if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
  return text;
}

// The units the date axis counts in, from the finest.
enum class Unit { kHour, kDay, kWeek, kMonth, kYear };
struct TimeStep {
  Unit unit;
  int count;
  double seconds;  // about how long one step is
};
// Month and year are average lengths. They serve to choose a step and are not used to place ticks,
// which follow the calendar in FirstTick and NextTick.
constexpr double kHour = 3600, kDay = 24 * kHour, kMonth = 30.44 * kDay, kYear = 365.25 * kDay;
// Must stay sorted from finest to coarsest: ComputeLayout takes the first step that fits and may
// go back by one entry.
constexpr TimeStep kTimeSteps[] = {
    {Unit::kHour, 1, kHour},       {Unit::kHour, 2, 2 * kHour},    {Unit::kHour, 3, 3 * kHour},
    {Unit::kHour, 6, 6 * kHour},   {Unit::kHour, 12, 12 * kHour},  {Unit::kDay, 1, kDay},
    {Unit::kDay, 2, 2 * kDay},     {Unit::kWeek, 1, 7 * kDay},     {Unit::kWeek, 2, 14 * kDay},
    {Unit::kMonth, 1, kMonth},     {Unit::kMonth, 2, 2 * kMonth},  {Unit::kMonth, 3, 3 * kMonth},
    {Unit::kMonth, 6, 6 * kMonth}, {Unit::kYear, 1, kYear},        {Unit::kYear, 2, 2 * kYear},
    {Unit::kYear, 5, 5 * kYear},   {Unit::kYear, 10, 10 * kYear},  {Unit::kYear, 50, 50 * kYear},
};

// An hour tick at midnight shows the date and a January tick shows the year, so the axis tells
// where a new day or year begins.
QString TickLabel(Unit unit, const QDateTime& at) {
  switch (unit) {
    case Unit::kHour:
      return at.time() == QTime(0, 0) ? at.toString(QStringLiteral("MM-dd")) : at.toString(QStringLiteral("HH:mm"));
    case Unit::kDay:
    case Unit::kWeek:
      return at.toString(QStringLiteral("MM-dd"));
    case Unit::kMonth:
      return at.date().month() == 1 ? at.toString(QStringLiteral("yyyy")) : QStringLiteral("%1月").arg(at.date().month());
    case Unit::kYear:
      return at.toString(QStringLiteral("yyyy"));
  }
  return {};
}

// The first tick at or before `from`: the step's own boundaries in local time, so that the ticks
// stay put while the span moves.
QDateTime FirstTick(const TimeStep& step, const QDateTime& from) {
  const QDate date = from.date();
  switch (step.unit) {
    case Unit::kHour:
      // Integer division rounds down to a multiple of the count: 17:40 with a six-hour step gives
      // 12:00.
      return QDateTime(date, QTime(from.time().hour() / step.count * step.count, 0));
    case Unit::kDay:
      // Counts Julian days, not days of the month, so a two-day step keeps its rhythm across month
      // ends.
      return QDate::fromJulianDay(date.toJulianDay() / step.count * step.count).startOfDay();
    case Unit::kWeek: {
      const QDate monday = date.addDays(1 - date.dayOfWeek());
      // The Julian day numbers of Mondays are multiples of 7, so this numbers the weeks without a
      // break at New Year. With a two-week step, an odd week goes back seven days.
      const qint64 week = monday.toJulianDay() / 7;
      return monday.addDays(-7 * (week % step.count)).startOfDay();
    }
    case Unit::kMonth: {
      // Months count from zero here so that groups begin in January: August with a step of 3 gives
      // 7 / 3 * 3 = 6, which is 1 July.
      const int month0 = (date.month() - 1) / step.count * step.count;
      return QDate(date.year(), month0 + 1, 1).startOfDay();
    }
    case Unit::kYear:
      return QDate(date.year() / step.count * step.count, 1, 1).startOfDay();
  }
  return from;
}

// Steps of a day or more go through the calendar date and land on the start of a local day, even
// when a clock change makes a day 23 or 25 hours long. Hour steps add elapsed seconds. `at` should
// already be a tick from FirstTick, since nothing is aligned here.
QDateTime NextTick(const TimeStep& step, const QDateTime& at) {
  switch (step.unit) {
    case Unit::kHour:
      return at.addSecs(3600LL * step.count);
    case Unit::kDay:
      return at.date().addDays(step.count).startOfDay();
    case Unit::kWeek:
      return at.date().addDays(7LL * step.count).startOfDay();
    case Unit::kMonth:
      return at.date().addMonths(step.count).startOfDay();
    case Unit::kYear:
      return at.date().addYears(step.count).startOfDay();
  }
  return at;
}

// Measures sample texts in place of the real labels, so a step can be judged before its ticks are
// known.
int LabelWidth(const QFontMetrics& metrics, Unit unit) {
  switch (unit) {
    case Unit::kHour:
    case Unit::kDay:
    case Unit::kWeek:
      return metrics.horizontalAdvance(QStringLiteral("00-00"));
    case Unit::kMonth:
      return std::max(metrics.horizontalAdvance(QStringLiteral("0000")), metrics.horizontalAdvance(QStringLiteral("12月")));
    case Unit::kYear:
      return metrics.horizontalAdvance(QStringLiteral("0000"));
  }
  return 0;
}

struct Scale {
  double min = 0;
  double max = 1;
  double step = 1;
};

// An axis from `low` to `high` cut into about `ticks` round steps.
Scale RoundScale(double low, double high, int ticks, bool fromZero) {
  if (fromZero) low = std::min(0.0, low);
  // All values are equal, so the range is opened by 5 percent of the value, but by at least 1. A
  // flat line at 200 becomes 190 to 210, or 0 to 200 when the axis starts from zero.
  if (high <= low) {
    const double pad = std::max(1.0, std::abs(low) * 0.05);
    high = low + pad;
    if (!fromZero) low -= pad;
  }
  Scale scale;
  // The step is at least 1. From 130 to 870 with 5 ticks, the raw step of 148 becomes 200, and the
  // ends move out to 0 and 1000.
  scale.step = std::max(1.0, NiceStep((high - low) / std::max(1, ticks)));
  scale.min = std::floor(low / scale.step) * scale.step;
  scale.max = std::ceil(high / scale.step) * scale.step;
  // YOf divides by max minus min, so the range must not be empty.
  if (scale.max <= scale.min) scale.max = scale.min + scale.step;
  return scale;
}

}  // namespace

// The result of one ComputeLayout pass: rectangles in widget pixels, the span in seconds since the
// epoch, and a scale for each side. Legend items keep their series index so that the swatch gets
// the colour of its line. timeStep points into the static step table, so it stays valid when a
// Layout is returned by value.
struct TimeChartWidget::Layout {
  struct LegendItem {
    QRect rect;
    std::size_t series;
    QString text;
  };
  QRect title;
  std::vector<LegendItem> legend;
  QRect plot;
  Range span;
  Scale left;
  Scale right;
  bool hasRight = false;
  const TimeStep* timeStep = &kTimeSteps[0];
};

TimeChartWidget::TimeChartWidget(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // Qt does not clear the background of a widget with this attribute, so paintEvent has to fill
  // the whole rectangle before it draws anything else.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TimeChartWidget::SetChart(Chart chart) {
  // An equal chart causes no repaint.
  if (chart == chart_) return;
  chart_ = std::move(chart);
  update();
}

// Series without points do not count, and a chart with no series at all is empty too.
bool TimeChartWidget::Empty() const {
  return std::none_of(chart_.series.begin(), chart_.series.end(), [](const Series& s) { return !s.points.empty(); });
}

QString TimeChartWidget::NoDataText() { return QStringLiteral("暂无数据"); }

// A series marked for the right axis does not bring that axis up until it has points.
bool TimeChartWidget::HasRightAxis() const {
  return std::any_of(chart_.series.begin(), chart_.series.end(),
                     [](const Series& s) { return s.rightAxis && !s.points.empty(); });
}

// Percent values are fractions: 0.256 gives "25.6%" when exact and "26%" otherwise. Exact plain
// values keep their whole digits and at most one decimal; the others are shortened, so 12345 gives
// "1.2万".
QString TimeChartWidget::ValueText(double value, bool percent, bool exact) {
  if (percent) return exact ? Short(value * 100) + QStringLiteral("%") : QString::number(std::lround(value * 100)) + QStringLiteral("%");
  if (exact) return value == std::floor(value) ? QString::number(static_cast<qint64>(value)) : Short(value);
  const double size = std::abs(value);
  if (size >= 1e8) return Short(value / 1e8) + QStringLiteral("亿");
  if (size >= 1e4) return Short(value / 1e4) + QStringLiteral("万");
  return Short(value);
}

// A short unit has one decimal, so it is used only when the step is at least a tenth of it. With a
// step of 200, both 12000 and 12200 would read "1.2万"; they are written out instead.
QString TimeChartWidget::AxisText(double value, double step, bool percent) {
  if (percent) return ValueText(value, true, false);
  const double size = std::abs(value);
  if (size >= 1e8 && step >= 1e7) return Short(value / 1e8) + QStringLiteral("亿");
  if (size >= 1e4 && step >= 1e3) return Short(value / 1e4) + QStringLiteral("万");
  return ValueText(value, false, true);
}

TimeChartWidget::Layout TimeChartWidget::ComputeLayout() const {
  Layout layout;
  const QFontMetrics metrics = fontMetrics();
  const int line = metrics.height();
  layout.title = QRect(kMargin, 2, std::max(0, width() - 2 * kMargin), line + 2);
  int top = layout.title.bottom() + 2;

  // A legend names the lines, even a single one (which theme is it?); a single series of bars is
  // named by the chart's title.
  if (!chart_.series.empty() && (chart_.series.size() > 1 || chart_.style != Style::kStackedBars)) {
    int x = kMargin;
    int row = 0;
    for (std::size_t i = 0; i < chart_.series.size(); ++i) {
      const QString& text = chart_.series[i].name;
      // Capped at the width between the margins; paintEvent elides a name that does not fit.
      const int itemWidth = std::min(kSwatch + 3 + metrics.horizontalAdvance(text), width() - 2 * kMargin);
      if (x > kMargin && x + itemWidth > width() - kMargin) {
        // Names past the last allowed row are dropped, so LegendNames can return fewer entries
        // than the chart has series.
        if (++row == kMaxLegendRows) break;
        x = kMargin;
      }
      layout.legend.push_back({QRect(x, top + row * line, itemWidth, line), i, text});
      x += itemWidth + 8;
    }
    // Moves down by the rows really used. QRect::bottom() is the last pixel inside the rectangle,
    // hence the + 1.
    top += (layout.legend.empty() ? 0 : layout.legend.back().rect.bottom() - top + 1) + 2;
  }
  top += line / 2;
  const int bottom = height() - line - 6;
  // About one tick for two text lines of height, and at least two: 200 pixels with a line of 16
  // give 6.
  const int ticks = std::max(2, (bottom - top) / (line * 2));

  // Values: each axis from its own series; stacked bars from zero to the highest column.
  layout.hasRight = HasRightAxis();
  for (const bool right : {false, true}) {
    Scale& scale = right ? layout.right : layout.left;
    if (chart_.percent) {
      // Percent axes run from 0 to 1 whatever the data holds, in quarters when there is room for
      // four ticks and in halves otherwise.
      scale = {0, 1, ticks >= 4 ? 0.25 : 0.5};
      continue;
    }
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    if (chart_.style == Style::kStackedBars) {
      std::map<qint64, double> columns;
      for (const Series& s : chart_.series) {
        // Points stack when their times are exactly equal. Negative values count as zero here
        // because paintEvent skips them, so the highest sum matches the tallest column drawn.
        for (const Point& p : s.points) columns[p.time] += std::max(0.0, p.value);
      }
      low = 0;
      high = 0;
      for (const auto& [time, sum] : columns) high = std::max(high, sum);
    } else {
      for (const Series& s : chart_.series) {
        if (s.rightAxis != right) continue;
        for (const Point& p : s.points) {
          low = std::min(low, p.value);
          high = std::max(high, p.value);
        }
      }
      // Still inverted means that this axis has no points. Zero for both makes RoundScale return 0
      // to 1.
      if (low > high) low = high = 0;
    }
    scale = RoundScale(low, high, ticks, chart_.style == Style::kStackedBars || low == 0);
    // Padding must not add a negative part to data that has none: a flat line at 0.5 is rounded
    // out to -1 to 2 and then cut to 0 to 2.
    if (low >= 0) scale.min = std::max(0.0, scale.min);
  }

  auto axisWidth = [&](const Scale& scale) {
    int widest = 0;
    // The half step of slack keeps the last tick when repeated addition lands slightly above max.
    // ValueTicks walks the same way, so the width measured here fits the labels drawn.
    for (double v = scale.min; v <= scale.max + scale.step / 2; v += scale.step) {
      widest = std::max(widest, metrics.horizontalAdvance(AxisText(v, scale.step, chart_.percent)));
    }
    return widest + 6;
  };
  const int halfDate = metrics.horizontalAdvance(QStringLiteral("00-00")) / 2;
  // Date labels are centred on their ticks, so the left side, and the right side when it has no
  // axis, leave room for at least half a date.
  const int leftWidth = std::max(axisWidth(layout.left), halfDate) + kMargin;
  const int rightWidth = layout.hasRight ? axisWidth(layout.right) + kMargin : halfDate + kMargin;
  // At least one pixel each way, even in a tiny widget, because ColumnAt divides by the plot's
  // width.
  layout.plot = QRect(leftWidth, top, std::max(1, width() - leftWidth - rightWidth), std::max(1, bottom - top));

  // Time: the chosen span, widened to every point (a bar's column is its whole day).
  double from = static_cast<double>(chart_.from);
  double to = static_cast<double>(chart_.to);
  for (const Series& s : chart_.series) {
    for (const Point& p : s.points) {
      from = std::min(from, static_cast<double>(p.time));
      to = std::max(to, static_cast<double>(p.time + (chart_.style == Style::kStackedBars ? kBarSeconds : 0)));
    }
  }
  // A single sample or an empty span gets an hour, so that XOf does not divide by zero.
  if (to <= from) to = from + kHour;
  layout.span = {from, to};
  // The finest step whose labels fit side by side; but a step that would leave the axis with fewer
  // than three ticks gives way to the one below it, whose labels then take turns.
  for (std::size_t i = 0; i < std::size(kTimeSteps); ++i) {
    const TimeStep& step = kTimeSteps[i];
    // Set before the test, so a span too long for every step ends up with the coarsest one.
    layout.timeStep = &step;
    const double spacing = layout.plot.width() * step.seconds / (to - from);
    if (spacing < LabelWidth(metrics, step.unit) + 6) continue;
    // Take 18 days on 300 pixels with labels 35 wide: two-day ticks are 33 pixels apart and fail,
    // weeks fit but give only 2.6 steps, so the two-day step is used and TimeTicks blanks the
    // labels that collide.
    if (i > 0 && (to - from) / step.seconds < 3) layout.timeStep = &kTimeSteps[i - 1];
    break;
  }
  return layout;
}

QRect TimeChartWidget::PlotArea() const { return ComputeLayout().plot; }

QStringList TimeChartWidget::LegendNames() const {
  QStringList names;
  for (const Layout::LegendItem& item : ComputeLayout().legend) names << item.text;
  return names;
}

TimeChartWidget::Range TimeChartWidget::TimeSpan() const { return ComputeLayout().span; }

TimeChartWidget::Range TimeChartWidget::ValueRange(bool rightAxis) const {
  const Layout layout = ComputeLayout();
  const Scale& scale = rightAxis ? layout.right : layout.left;
  return {scale.min, scale.max};
}

std::vector<TimeChartWidget::Tick> TimeChartWidget::TimeTicks() const {
  const Layout layout = ComputeLayout();
  const TimeStep& step = *layout.timeStep;
  std::vector<Tick> ticks;
  // FirstTick may lie before the span, so earlier ticks are passed over. An invalid date ends the
  // walk.
  for (QDateTime at = FirstTick(step, Local(layout.span.min)); at.isValid(); at = NextTick(step, at)) {
    const auto time = static_cast<double>(at.toSecsSinceEpoch());
    if (time > layout.span.max) break;
    if (time >= layout.span.min) ticks.push_back({time, TickLabel(step.unit, at)});
  }
  // A label that would run into the one before it is left out; its tick stays.
  const QFontMetrics metrics = fontMetrics();
  double lastRight = std::numeric_limits<double>::lowest();
  for (Tick& tick : ticks) {
    const double half = metrics.horizontalAdvance(tick.label) / 2.0;
    const double x = XOf(layout, tick.at);
    if (x - half < lastRight + 4) {
      tick.label.clear();
    } else {
      // Only a label that is kept moves this limit, so the next one is measured against text that
      // will be drawn.
      lastRight = x + half;
    }
  }
  return ticks;
}

std::vector<TimeChartWidget::Tick> TimeChartWidget::ValueTicks(bool rightAxis) const {
  const Layout layout = ComputeLayout();
  const Scale& scale = rightAxis ? layout.right : layout.left;
  std::vector<Tick> ticks;
  for (double v = scale.min; v <= scale.max + scale.step / 2; v += scale.step) {
    ticks.push_back({v, AxisText(v, scale.step, chart_.percent)});
  }
  return ticks;
}

double TimeChartWidget::XOf(const Layout& layout, double time) const {
  const double part = (time - layout.span.min) / (layout.span.max - layout.span.min);
  // Not clamped: a time outside the span gives an x outside the plot.
  return layout.plot.left() + part * layout.plot.width();
}

double TimeChartWidget::YOf(const Layout& layout, double value, bool rightAxis) const {
  // In a percent chart both scales are 0 to 1, so the left one serves either side.
  const Scale& scale = rightAxis && !chart_.percent ? layout.right : layout.left;
  const double part = (value - scale.min) / (scale.max - scale.min);
  // Pixels grow downwards, so the minimum sits at the plot's bottom. On a scale of 0 to 100 and a
  // height of 200, the value 25 lies 50 pixels above it.
  return layout.plot.bottom() - part * layout.plot.height();
}

QPointF TimeChartWidget::PointPosition(int series, int index) const {
  // An index out of range gives a null point, not an error.
  if (series < 0 || static_cast<std::size_t>(series) >= chart_.series.size()) return {};
  const Series& s = chart_.series[static_cast<std::size_t>(series)];
  if (index < 0 || static_cast<std::size_t>(index) >= s.points.size()) return {};
  const Layout layout = ComputeLayout();
  const Point& p = s.points[static_cast<std::size_t>(index)];
  if (chart_.style != Style::kStackedBars) {
    return {XOf(layout, static_cast<double>(p.time)), YOf(layout, p.value, s.rightAxis)};
  }
  // Sums this series and the ones below it, which gives the top of its segment: with 3 and 2 in
  // one column, series 1 sits at 5. The x is the middle of the bar.
  double stacked = 0;
  for (int i = 0; i <= series; ++i) {
    for (const Point& q : chart_.series[static_cast<std::size_t>(i)].points) {
      if (q.time == p.time) stacked += std::max(0.0, q.value);
    }
  }
  return {XOf(layout, static_cast<double>(p.time) + kBarSeconds / 2.0), YOf(layout, stacked, false)};
}

qint64 TimeChartWidget::ColumnAt(const Layout& layout, int x) const {
  // The inverse of XOf.
  const double time = layout.span.min + (x - layout.plot.left()) * (layout.span.max - layout.span.min) / layout.plot.width();
  for (const Series& s : chart_.series) {
    for (const Point& p : s.points) {
      // The end is exclusive, so where two bars touch, only the later one matches.
      if (time >= static_cast<double>(p.time) && time < static_cast<double>(p.time + kBarSeconds)) return p.time;
    }
  }
  return -1;
}

QString TimeChartWidget::ToolTipAt(QPoint pos) const {
  if (Empty()) return {};
  const Layout layout = ComputeLayout();
  // The margin lets the pointer reach points that lie on the plot's edge.
  if (!layout.plot.adjusted(-kHoverReach, -kHoverReach, kHoverReach, kHoverReach).contains(pos)) return {};
  qint64 time = -1;
  if (chart_.style == Style::kStackedBars) {
    time = ColumnAt(layout, pos.x());
  } else {
    // Starts one past the reach, so a point 16 pixels away counts and one 17 away does not.
    double nearest = kHoverReach + 1;
    for (const Series& s : chart_.series) {
      for (const Point& p : s.points) {
        // Only the horizontal distance matters, so the pointer need not be at the height of a
        // line.
        const double distance = std::abs(XOf(layout, static_cast<double>(p.time)) - pos.x());
        if (distance < nearest) {
          nearest = distance;
          time = p.time;
        }
      }
    }
  }
  if (time < 0) return {};
  const bool bars = chart_.style == Style::kStackedBars;
  QStringList lines{Local(static_cast<double>(time)).toString(bars ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"))};
  for (const Series& s : chart_.series) {
    // The times must be equal; a series sampled a second earlier is not listed beside this one.
    const auto at = std::find_if(s.points.begin(), s.points.end(), [time](const Point& p) { return p.time == time; });
    // A day's column names every kind, the ones that stayed at zero too.
    if (at == s.points.end() && !bars) continue;
    const double value = at == s.points.end() ? 0 : at->value;
    lines << (s.name.isEmpty() ? ValueText(value, chart_.percent, true)
                               : s.name + QStringLiteral("：") + ValueText(value, chart_.percent, true));
  }
  return lines.join(QLatin1Char('\n'));
}

bool TimeChartWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
      // Also removes a tooltip still showing from an earlier position.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void TimeChartWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const Layout layout = ComputeLayout();
  const QColor text = palette().text().color();
  const QColor faint = palette().mid().color();
  const QColor grid = faint.lighter(140);

  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(text);
  painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(chart_.title, Qt::ElideRight, layout.title.width()));
  // Back to the regular font, the one ComputeLayout measured the legend and the labels with.
  painter.setFont(font());
  for (const Layout::LegendItem& item : layout.legend) {
    const QRect swatch(item.rect.left(), item.rect.center().y() - kSwatch / 2 + 1, kSwatch, kSwatch - 2);
    painter.fillRect(swatch, SeriesColor(item.series));
    const QRect label = item.rect.adjusted(kSwatch + 3, 0, 0, 0);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(item.text, Qt::ElideRight, label.width()));
  }

  const QRect& plot = layout.plot;
  if (Empty()) {
    painter.setPen(faint);
    painter.drawText(plot, Qt::AlignCenter, NoDataText());
    return;
  }

  // Value axes: grid lines at the left axis' ticks, labels on both sides. With two axes each one's
  // labels take the colour of its series, so the reader knows which line to read against which.
  const int line = fontMetrics().height();
  for (const bool right : {false, true}) {
    if (right && !layout.hasRight) continue;
    QColor labelColor = text;
    if (layout.hasRight) {
      for (std::size_t i = 0; i < chart_.series.size(); ++i) {
        if (chart_.series[i].rightAxis == right && !chart_.series[i].points.empty()) {
          labelColor = SeriesColor(i).darker(115);
          break;
        }
      }
    }
    for (const Tick& tick : ValueTicks(right)) {
      const int y = static_cast<int>(std::lround(YOf(layout, tick.at, right)));
      // The right axis has its own step, and its lines could fall between these and make a second
      // grid.
      if (!right) {
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
      }
      painter.setPen(labelColor);
      const QRect label = right ? QRect(plot.right() + 4, y - line / 2, width() - plot.right() - 4, line)
                                : QRect(0, y - line / 2, plot.left() - 4, line);
      painter.drawText(label, (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, tick.label);
    }
  }
  // Date axis: a tick at each step, with its label where there is room for one.
  for (const Tick& tick : TimeTicks()) {
    const int x = static_cast<int>(std::lround(XOf(layout, tick.at)));
    painter.setPen(grid);
    painter.drawLine(x, plot.top(), x, plot.bottom());
    painter.setPen(text);
    painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
    if (tick.label.isEmpty()) continue;
    const int labelWidth = fontMetrics().horizontalAdvance(tick.label);
    // A label at the edge shifts inwards instead of being cut off. The inner max keeps the upper
    // bound from falling below zero, which std::clamp does not allow.
    const int labelLeft = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
    painter.drawText(QRect(labelLeft, plot.bottom() + 4, labelWidth, line), Qt::AlignCenter, tick.label);
  }

  painter.save();
  // A few pixels wider than the plot, so that markers and line ends on its edge stay whole.
  painter.setClipRect(plot.adjusted(-3, -3, 4, 4));
  painter.setRenderHint(QPainter::Antialiasing);
  if (chart_.style == Style::kStackedBars) {
    std::map<qint64, double> stacked;
    for (std::size_t i = 0; i < chart_.series.size(); ++i) {
      for (const Point& p : chart_.series[i].points) {
        if (p.value <= 0) continue;
        // The height this column has reached, starting at 0 for a new time. Values 3 and 2 draw
        // from 0 to 3 and then from 3 to 5, so series order is stacking order.
        double& base = stacked[p.time];
        const double left = XOf(layout, static_cast<double>(p.time));
        const double right = XOf(layout, static_cast<double>(p.time + kBarSeconds));
        // Bars wider than 4 pixels give up one on either side to stand apart; narrower ones keep
        // their width, and none gets thinner than a pixel.
        const double gap = right - left > 4 ? 1 : 0;
        const QRectF bar(QPointF(left + gap, YOf(layout, base + p.value, false)),
                         QPointF(std::max(left + gap + 1, right - gap), YOf(layout, base, false)));
        painter.fillRect(bar, SeriesColor(i));
        base += p.value;
      }
    }
  } else {
    for (std::size_t i = 0; i < chart_.series.size(); ++i) {
      const Series& s = chart_.series[i];
      if (s.points.empty()) continue;
      QPainterPath path;
      for (std::size_t k = 0; k < s.points.size(); ++k) {
        const QPointF at(XOf(layout, static_cast<double>(s.points[k].time)), YOf(layout, s.points[k].value, s.rightAxis));
        if (k == 0) {
          path.moveTo(at);
        } else {
          // Goes across at the old value first and then straight to the new one, so a value holds
          // until the next sample.
          if (chart_.style == Style::kSteps) path.lineTo(at.x(), path.currentPosition().y());
          path.lineTo(at);
        }
      }
      painter.setPen(QPen(SeriesColor(i), 1.6));
      // The markers of the previous series leave their brush set, and drawPath would fill the area
      // under this line with it.
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      // Few points: each one marked, so a single sample still shows.
      if (static_cast<int>(s.points.size()) * 6 <= plot.width()) {
        painter.setBrush(SeriesColor(i));
        for (const Point& p : s.points) {
          painter.drawEllipse(QPointF(XOf(layout, static_cast<double>(p.time)), YOf(layout, p.value, s.rightAxis)), 2, 2);
        }
      }
    }
  }
  // Lifts the clip and the antialiasing, so the axis lines come out sharp and on top of the data.
  painter.restore();
  painter.setPen(faint);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  if (layout.hasRight) painter.drawLine(plot.bottomRight(), plot.topRight());
}

}  // namespace tallowby::ui::qt
