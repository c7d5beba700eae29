// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/bar_chart_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace tallowby::ui::qt {
namespace {

// Draws a scrollable column of progress bars and reports clicks on them. SetBars and SetSelected
// store the state in the scroll area and ask the inner Canvas to repaint; the Canvas reads that
// state back and draws one row of kRowHeight pixels per bar. A click is turned into an index by
// BarAt and passed to onPicked, while the highlight changes only through SetSelected or SetBars.
constexpr int kLabelWidth = 110;
constexpr int kCountWidth = 48;
constexpr int kMargin = 4;

}  // namespace

class BarChartWidget::Canvas : public QWidget {
 public:
  explicit Canvas(BarChartWidget& chart) : QWidget(&chart), chart_(chart) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const int barLeft = kMargin + kLabelWidth;
    // At width 300 the track gets 300 - 114 - 48 - 4 = 134 pixels; a very narrow view still keeps
    // 10.
    const int barWidth = std::max(10, width() - barLeft - kCountWidth - kMargin);
    for (int i = 0; i < chart_.BarCount(); ++i) {
      const Bar& bar = chart_.bars_[static_cast<std::size_t>(i)];
      const QRect row(0, i * kRowHeight, width(), kRowHeight);
      if (i == chart_.selected_) painter.fillRect(row, palette().highlight().color().lighter(170));
      painter.setPen(palette().text().color());
      painter.drawText(QRect(kMargin, row.y(), kLabelWidth - kMargin, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       painter.fontMetrics().elidedText(bar.label, Qt::ElideRight, kLabelWidth - kMargin));
      const QRect track(barLeft, row.y() + 3, barWidth, kRowHeight - 6);
      painter.fillRect(track, QColor(0xE4, 0xE4, 0xE4));
      // Value 3 of 4 on a 134 pixel track fills 134 * 3 / 4 = 100 pixels. The total is tested
      // first because zero would divide by zero; the clamp keeps the fill inside the track, while
      // the text shows the unclamped value.
      const int filled = bar.total > 0 ? barWidth * std::clamp(bar.value, 0, bar.total) / bar.total : 0;
      const bool complete = bar.total > 0 && bar.value >= bar.total;
      painter.fillRect(QRect(track.x(), track.y(), filled, track.height()),
                       complete ? QColor(0x3C, 0xA0, 0x4C) : QColor(0x3C, 0x78, 0xC8));
      painter.drawText(QRect(barLeft + barWidth + kMargin, row.y(), kCountWidth, kRowHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("%1/%2").arg(bar.value).arg(bar.total));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int index = chart_.BarAt(event->position().toPoint().y());
    if (index >= 0 && chart_.onPicked) chart_.onPicked(index);
    event->accept();
  }

 private:
  BarChartWidget& chart_;
};

BarChartWidget::BarChartWidget(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(*this)) {
  setWidget(canvas_);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void BarChartWidget::SetBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  selected_ = -1;
  // The resizable canvas follows the viewport but never shrinks below this, so 40 bars need 720
  // pixels and scroll in a lower view.
  canvas_->setMinimumHeight(BarCount() * kRowHeight);
  canvas_->update();
}

void BarChartWidget::SetSelected(int index) {
  selected_ = index >= 0 && index < BarCount() ? index : -1;
  if (selected_ >= 0) ensureVisible(0, selected_ * kRowHeight + kRowHeight / 2, 0, kRowHeight);
  canvas_->update();
}

int BarChartWidget::BarAt(int canvasY) const {
  // Integer division rounds toward zero, so without this test y = -5 would give index 0 and hit
  // the first bar.
  if (canvasY < 0) return -1;
  const int index = canvasY / kRowHeight;
  return index < BarCount() ? index : -1;
}

}  // namespace tallowby::ui::qt
