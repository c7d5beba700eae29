// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading what the game service answered to an action (a refine, a collect, a steal, a purchase,
// a sale, a move, a draw) and to a read of the boxes: whether it says it did what was asked, and
// what it said, for the line that reports a failure. No I/O and no window events, so the readers
// are tested on fixture answers and fuzzed.

#include <string>
#include <string_view>

namespace tallowby::gamedata {

// The root element <QQHOME code="…" message="…" …> of an answer.
struct ActionAnswer {
  // The root is there and whole: its start tag closes, and unless it closes itself its end tag
  // </QQHOME> follows. An answer cut off on its way never is.
  bool complete = false;
  std::string code;     // the root's code value; empty without one
  std::string message;  // the root's message value without the blanks around it; empty without one

  // The service did what was asked: it says so with code "0". Its refusals and its own errors
  // ("服务器忙" while its database fails) carry another code; an error page, an empty answer (no
  // answer at all) and a cut-off one carry no whole root.
  bool Done() const { return complete && code == "0"; }
  bool operator==(const ActionAnswer&) const = default;
};

// `answer` is GB18030 text (the raw answers of a move or a draw hold their markers in ASCII too).
ActionAnswer ReadActionAnswer(std::string_view answer);

// An excerpt of an answer is at most this many bytes long.
inline constexpr std::size_t kExcerptBytes = 60;

// What came back, for one line of the activity log (GB18030): "服务器没有回答" for an empty
// answer; "服务器的回答不完整：" and the answer from its root on when the root is cut off;
// otherwise "服务器回答：" and the root's message, or the answer's text without its markup, or
// (when that is blank) the answer itself. Line breaks and other control bytes become blanks, and
// the excerpt is cut to kExcerptBytes at a character boundary ("…" when cut). An answer of blanks
// only is told by its length.
std::string WhatCameBack(std::string_view answer);

}  // namespace tallowby::gamedata
