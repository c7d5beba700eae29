// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the widget tests: find a control's widget by its program name, read texts as UTF-8.

#include <QApplication>
#include <QRect>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "text/encoding.h"

namespace tallowby::ui::qt::testing {

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
inline std::string Gb(const char* utf8) { return text::Gb(utf8); }

// The descendant of `root` with this objectName and type; null when there is none.
template <typename W>
W* Find(const QObject* root, const char* name) {
  return root->findChild<W*>(Q(name));
}

// Runs events until `done` holds or `limit` passes; returns whether it held.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Where `widget` sits in `ancestor`'s coordinates.
QRect RectIn(const QWidget* widget, const QWidget* ancestor);

}  // namespace tallowby::ui::qt::testing
