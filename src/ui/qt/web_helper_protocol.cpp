// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/web_helper_protocol.h"

#include <cctype>
#include <utility>

namespace tallowby::ui::qt::webhelper {

namespace {

// Turns commands, rectangles and cookies into text lines and back. Encode percent-encodes each
// field and Decode reverses it, while the Fields and From pairs map a structure to a fixed order
// of fields that both directions must share. LineReader comes before Decode on the receiving side,
// keeping an unfinished line between reads. Malformed input yields nothing instead of a partly
// filled value.
bool ToInt(const QByteArray& field, int& out) {
  bool ok = false;
  out = field.toInt(&ok);
  return ok;
}

bool IsPercentEncoding(const QByteArray& field) {
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == ' ' || c == '\n' || c == '\r') return false;
    if (c != '%') continue;
    // Two digits must follow: "%4" fails here, "%41" passes and the index skips both digits.
    if (i + 2 >= field.size()) return false;
    if (!std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(field[i + 2]))) {
      return false;
    }
    i += 2;
  }
  return true;
}

QByteArray Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// "caption" with the field "A B" becomes "caption A%20B" and a line end. The command word is
// written as it is, so it must hold no blank or line end. A real percent sign becomes "%25", so a
// lone "%" can only mean an empty field.
QByteArray Encode(const QByteArray& command, const QList<QByteArray>& fields) {
  QByteArray line = command;
  for (const QByteArray& field : fields) {
    line += ' ';
    // An empty field still takes its place between two blanks.
    line += field.isEmpty() ? QByteArray("%") : field.toPercentEncoding();
  }
  line += '\n';
  return line;
}

std::optional<Message> Decode(const QByteArray& line) {
  const QList<QByteArray> parts = line.split(' ');
  if (parts.isEmpty() || parts.front().isEmpty()) return std::nullopt;
  Message message{parts.front(), {}};
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray& part = parts[i];
    if (part == "%") {
      message.fields.push_back({});
      continue;
    }
    // Two blanks in a row leave an empty part, which rejects the whole line.
    if (part.isEmpty() || !IsPercentEncoding(part)) return std::nullopt;
    message.fields.push_back(QByteArray::fromPercentEncoding(part));
  }
  return message;
}

QList<QByteArray> RectFields(const ui::Rect& rect) {
  return {QByteArray::number(rect.x), QByteArray::number(rect.y), QByteArray::number(rect.width),
          QByteArray::number(rect.height)};
}

std::optional<ui::Rect> RectFrom(const QList<QByteArray>& fields) {
  ui::Rect rect;
  if (fields.size() != 4 || !ToInt(fields[0], rect.x) || !ToInt(fields[1], rect.y) || !ToInt(fields[2], rect.width) ||
      !ToInt(fields[3], rect.height)) {
    return std::nullopt;
  }
  return rect;
}

QList<QByteArray> CookieFields(const transport::StoredCookie& cookie) {
  return {QByteArray::fromStdString(cookie.domain), Flag(cookie.includeSubdomains),
          QByteArray::fromStdString(cookie.path),   Flag(cookie.secure),
          Flag(cookie.httpOnly),                    QByteArray::number(static_cast<qlonglong>(cookie.expires)),
          QByteArray::fromStdString(cookie.name),   QByteArray::fromStdString(cookie.value)};
}

std::optional<transport::StoredCookie> CookieFrom(const QList<QByteArray>& fields) {
  // Domain (0) and name (6) must not be empty; the value may be.
  if (fields.size() != 8 || fields[0].isEmpty() || fields[6].isEmpty()) return std::nullopt;
  bool expiresOk = false;
  transport::StoredCookie cookie;
  cookie.domain = fields[0].toStdString();
  // Flags other than "1" read as false, without rejecting the cookie.
  cookie.includeSubdomains = fields[1] == "1";
  cookie.path = fields[2].isEmpty() ? std::string("/") : fields[2].toStdString();
  cookie.secure = fields[3] == "1";
  cookie.httpOnly = fields[4] == "1";
  cookie.expires = fields[5].toLongLong(&expiresOk);
  if (!expiresOk) return std::nullopt;
  cookie.name = fields[6].toStdString();
  cookie.value = fields[7].toStdString();
  return cookie;
}

// Bytes after the last line end wait in partial_: "ab" returns nothing, then "c\nd" returns "abc"
// and keeps "d".
std::vector<QByteArray> LineReader::Append(const QByteArray& bytes) {
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  while (start < bytes.size()) {
    const qsizetype end = bytes.indexOf('\n', start);
    const QByteArray piece = bytes.mid(start, end < 0 ? -1 : end - start);
    if (!skipping_) partial_ += piece;
    // With a limit of 4, "abcdef\nxy\n" returns just "xy": the first line is dropped, and skipping
    // ends at its line end. A line of exactly 4 bytes is kept.
    if (partial_.size() > limit_) {
      partial_.clear();
      skipping_ = true;
    }
    if (end < 0) break;
    if (!skipping_) lines.push_back(std::exchange(partial_, QByteArray()));
    skipping_ = false;
    start = end + 1;
  }
  return lines;
}

}  // namespace tallowby::ui::qt::webhelper
