// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_test_support.h"

#include <QDeadlineTimer>
#include <QThread>

namespace tallowby::ui::qt::testing {

// The condition is tested before the deadline, so one that already holds returns true even with a
// zero limit, and it is tested again after each round of events.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

QRect RectIn(const QWidget* widget, const QWidget* ancestor) {
  return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

}  // namespace tallowby::ui::qt::testing
