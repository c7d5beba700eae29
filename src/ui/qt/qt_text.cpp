// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/qt_text.h"

#include "text/encoding.h"

namespace tallowby::ui::qt {

// Converts text between GB18030 and QString by way of UTF-8, with line-break variants built on the
// plain pair, and doubles ampersands for captions.
QString FromGb(std::string_view gb) {
  if (gb.empty()) return {};
  return QString::fromStdString(text::Gb18030ToUtf8(gb));
}

std::string ToGb(const QString& text) {
  if (text.isEmpty()) return {};
  return text::Utf8ToGb18030(text.toStdString());
}

QString FromGbLines(std::string_view gb) {
  QString text = FromGb(gb);
  text.remove(QLatin1Char('\r'));
  return text;
}

std::string ToGbLines(const QString& text) {
  QString windows = text;
  // Existing carriage returns go first, so "a\r\nb" does not come out as "a\r\r\nb".
  windows.remove(QLatin1Char('\r'));
  windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return ToGb(windows);
}

QString MnemonicSafe(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return escaped;
}

}  // namespace tallowby::ui::qt
