// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/window_widget.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tallowby::ui::qt {

WindowWidget::WindowWidget(QWidget* parent) : QWidget(parent, Qt::Window), client_(new QWidget(this)) {
  client_->setObjectName(QStringLiteral("clientArea"));
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing let the client area fill the window below the menu bar, so no offset
  // shifts the controls.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(client_, 1);
}

QMenuBar* WindowWidget::MenuBar() {
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    // On desktops with a global menu the bar would leave the window and shift the controls.
    menuBar_->setNativeMenuBar(false);
    // The cast relies on the constructor having installed a QVBoxLayout, which keeps the bar above
    // the client area.
    static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
  }
  return menuBar_;
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // With no callback set, the close goes ahead.
  if (!onCloseRequested || onCloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void WindowWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Qt also sends this event for moves made in code, so the callback cannot assume a user's
  // gesture.
  if (onGeometryChanged) onGeometryChanged();
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onGeometryChanged) onGeometryChanged();
}

}  // namespace tallowby::ui::qt
