// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Outside text (service answers, file contents, typed values) made fit for a log line: cut to a
// bounded length and with its control bytes shown escaped, so that nothing a server sends can end
// a line early, forge another line, or reach a terminal as an escape sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace tallowby::text {

// At most `maxBytes` bytes of GB18030 `text`, cut before a whole character (a double- or
// four-byte character is never split); a cut text is followed by "...(N more bytes)".
std::string Excerpt(std::string_view text, std::size_t maxBytes);

// The length of the well-formed UTF-8 sequence at byte `i` of `text` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// GB18030 text with each control byte (0x00-0x1F, 0x7F) written as "\r", "\n", "\t" or "\xNN"
// (two upper-case hex digits). No GB18030 character holds such a byte inside it, so every
// character stays whole.
std::string EscapeControlBytes(std::string_view text);

// UTF-8 text for standard error: as EscapeControlBytes, and also the C1 controls U+0080-U+009F
// (written "\u0080"...) and every byte that is not part of a well-formed UTF-8 sequence
// ("\xNN"), which some terminals read as the start of an escape sequence.
std::string EscapeForTerminal(std::string_view utf8);

}  // namespace tallowby::text
