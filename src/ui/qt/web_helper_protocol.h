// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the client and its web window's helper program (tallowby-web) say to each other: one
// message a line, a command word and its fields separated by single blanks, each field
// percent-encoded so that any byte (a title's GB18030 bytes, a cookie's value) survives. The client
// writes to the helper's standard input, the helper answers on its standard output; cookies go
// this way only, never on a command line or in a file.
//
// client -> helper: geometry X Y W H, browser X Y W H (the window's and the view's designed
//   rectangles), maximize, caption TEXT, show (ends the window's first state: the helper opens it),
//   cookie DOMAIN SUBDOMAINS PATH SECURE HTTPONLY EXPIRES NAME VALUE (for the next navigation),
//   navigate URL, close.
// helper -> client: title TEXT, step started|progress|finished|failed TEXT, closerequest (the
//   user asked to close the window; the client decides), page HTML (test mode only).

#include <QByteArray>
#include <QList>
#include <optional>
#include <string>
#include <vector>

#include "transport/cookies.h"
#include "ui/controls.h"

namespace tallowby::ui::qt::webhelper {

struct Message {
  QByteArray command;
  QList<QByteArray> fields;  // decoded
  bool operator==(const Message&) const = default;
};

// One line, with its line end.
QByteArray Encode(const QByteArray& command, const QList<QByteArray>& fields = {});
// A line without its line end; nothing for an empty line or a field that is not percent-encoding.
std::optional<Message> Decode(const QByteArray& line);

QList<QByteArray> RectFields(const ui::Rect& rect);
// Four numbers, or nothing.
std::optional<ui::Rect> RectFrom(const QList<QByteArray>& fields);

QList<QByteArray> CookieFields(const transport::StoredCookie& cookie);
std::optional<transport::StoredCookie> CookieFrom(const QList<QByteArray>& fields);

// Cuts a byte stream into lines. A line longer than the limit is dropped whole (up to its line
// end), so an endless line cannot grow the buffer without bound.
class LineReader {
 public:
  static constexpr qsizetype kDefaultLimit = 16 * 1024 * 1024;
  explicit LineReader(qsizetype limit = kDefaultLimit) : limit_(limit) {}
  // The complete lines the bytes finish, without their line ends.
  std::vector<QByteArray> Append(const QByteArray& bytes);

 private:
  qsizetype limit_;
  QByteArray partial_;
  bool skipping_ = false;
};

}  // namespace tallowby::ui::qt::webhelper
