// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chart of values over time, drawn with QPainter: a title, a legend, a date axis in local time
// with ticks that suit the span (hours, days, weeks, months, years), a value axis at the left and,
// for series that ask for it, one at the right. Lines join a series' points; stacked bars stand one
// column per day; steps hold each value until the next point. Hovering a point or a column shows its date and values in a tooltip. A chart
// without any point says 暂无数据.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace tallowby::ui::qt {

class TimeChartWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Style { kLines, kSteps, kStackedBars };
  struct Point {
    qint64 time = 0;  // seconds since the epoch
    double value = 0;
    bool operator==(const Point&) const = default;
  };
  struct Series {
    QString name;
    std::vector<Point> points;
    bool rightAxis = false;
    bool operator==(const Series&) const = default;
  };
  struct Chart {
    QString title;
    Style style = Style::kLines;
    bool percent = false;  // values 0..1 shown as 0-100 %
    qint64 from = 0;
    qint64 to = 0;
    std::vector<Series> series;
    bool operator==(const Chart&) const = default;
  };
  // A tick of an axis: where (seconds since the epoch, or a value) and its label.
  struct Tick {
    double at = 0;
    QString label;
  };
  struct Range {
    double min = 0;
    double max = 0;
  };
  // The width of one bar's column: a day.
  static constexpr qint64 kBarSeconds = 24 * 60 * 60;

  explicit TimeChartWidget(QWidget* parent = nullptr);

  void SetChart(Chart chart);
  const Chart& Shown() const { return chart_; }
  // No series holds a point: the chart says 暂无数据.
  bool Empty() const;
  static QString NoDataText();

  // What is drawn, for the current size: the plot's rectangle, the span of time across it, the
  // values up its left (or right) side, and the ticks on each axis.
  QRect PlotArea() const;
  // The series the legend names, in order.
  QStringList LegendNames() const;
  Range TimeSpan() const;
  Range ValueRange(bool rightAxis = false) const;
  std::vector<Tick> TimeTicks() const;
  std::vector<Tick> ValueTicks(bool rightAxis = false) const;
  bool HasRightAxis() const;
  // Where a point is drawn: on its line, or at the top of its part of the column.
  QPointF PointPosition(int series, int index) const;
  // The tooltip for the pointer at `pos`: the nearest point's date and value, or the column's day
  // and each series' value; empty when nothing is near.
  QString ToolTipAt(QPoint pos) const;

  // The label of a value as the axes and tooltips write it.
  static QString ValueText(double value, bool percent, bool exact);
  // The label of an axis tick `step` from its neighbours: shortened to 万 or 亿 only while one
  // decimal still tells the neighbours apart (99970 and 99975 are not both "10万").
  static QString AxisText(double value, double step, bool percent);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Layout;
  Layout ComputeLayout() const;
  double XOf(const Layout& layout, double time) const;
  double YOf(const Layout& layout, double value, bool rightAxis) const;
  // The column of stacked bars under x (its time), or -1.
  qint64 ColumnAt(const Layout& layout, int x) const;

  Chart chart_;
};

}  // namespace tallowby::ui::qt
