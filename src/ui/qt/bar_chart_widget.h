// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar chart: one horizontal bar per item, drawn with QPainter, the label at the left, the held
// part filled and "value/total" at the right. More bars than fit scroll vertically; a click on a
// bar picks it.

#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

namespace tallowby::ui::qt {

class BarChartWidget : public QScrollArea {
  Q_OBJECT
 public:
  struct Bar {
    QString label;
    int value = 0;
    int total = 0;
  };
  // Height of one bar's row in pixels.
  static constexpr int kRowHeight = 18;

  explicit BarChartWidget(QWidget* parent = nullptr);

  void SetBars(std::vector<Bar> bars);
  void SetSelected(int index);
  int BarCount() const { return static_cast<int>(bars_.size()); }
  int Selected() const { return selected_; }
  // The bar under a point of the scrolled canvas (-1 = none).
  int BarAt(int canvasY) const;

  std::function<void(int index)> onPicked;

 private:
  class Canvas;
  friend class Canvas;

  std::vector<Bar> bars_;
  int selected_ = -1;
  Canvas* canvas_;
};

}  // namespace tallowby::ui::qt
