// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/tab_control_widget.h"

#include <QEvent>
#include <QStackedWidget>

namespace tallowby::ui::qt {

// Keeps placed children at their rectangles in the tab control's coordinates, although Qt
// positions a child relative to its page. Place records the rectangle; a move or resize of the
// page stack, a resize of the control or a show applies the records again, because the page's
// origin may have shifted.
TabControlWidget::TabControlWidget(QWidget* parent) : QTabWidget(parent) {
  // The pages live in a stack that Qt moves and sizes whenever the tab bar changes.
  stack_ = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (stack_) stack_->installEventFilter(this);
}

TabControlWidget::~TabControlWidget() {
  if (stack_) stack_->removeEventFilter(this);
}

void TabControlWidget::Place(QWidget* child, const QRect& designed) {
  // Drops entries of deleted children too, and lets a second Place replace the first.
  std::erase_if(designed_, [child](const auto& entry) { return !entry.first || entry.first == child; });
  designed_.emplace_back(child, designed);
  PlaceOne(child, designed);
}

bool TabControlWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) PlaceAll();
  return QTabWidget::eventFilter(watched, event);
}

void TabControlWidget::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  PlaceAll();
}

void TabControlWidget::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  PlaceAll();
}

void TabControlWidget::PlaceAll() {
  for (const auto& [child, designed] : designed_) {
    if (child) PlaceOne(child, designed);
  }
}

void TabControlWidget::PlaceOne(QWidget* child, const QRect& designed) {
  QWidget* page = child->parentWidget();
  const QPoint origin = page ? page->mapTo(this, QPoint(0, 0)) : QPoint(0, 0);
  // With the page at (2, 24), a child designed at (10, 40) goes to (8, 16).
  child->setGeometry(designed.translated(-origin));
}

}  // namespace tallowby::ui::qt
