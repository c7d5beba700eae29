// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte-string helpers for texts in the GB18030/GBK code page.
//
// Every text inside the core is a std::string of code-page bytes. Positions are 1-based byte
// positions and a search that finds nothing gives -1, so the readers of service answers can be
// written with the same offsets the protocol is described in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::text {

constexpr int kNotFound = -1;

// Position (1-based) of the first occurrence of `needle` at or after byte position `start`.
// A start below 1 counts as 1; a start past the end, or an empty needle, finds nothing.
int Find(std::string_view haystack, std::string_view needle, int start = 1);

// As Find, with ASCII letters compared without regard to case, byte by byte. Bytes >= 0x80 are
// compared exactly; a GBK trail byte in 0x40..0x7E is an ASCII byte value and folds like one.
// Like every search here it works on bytes, not characters.
int FindNoCase(std::string_view haystack, std::string_view needle, int start = 1);

// Bytes from 1-based position `from` up to, not including, position `to`. Out-of-range bounds
// are clipped to the text; an empty or inverted range gives "".
std::string Between(std::string_view text, int from, int to);

// The bytes from 1-based position `from` to the end (clipped).
std::string From(std::string_view text, int from);

// Decimal number conversion: optional blanks, an optional sign, then the leading decimal digits.
// Text that does not start that way is not a number and gives 0. Leading digits count even when
// other characters follow, so "12ab" gives 12 and "ab12" gives 0. A value beyond the range of the
// result saturates at the range's end.
std::int64_t ToInt64(std::string_view text);
// As ToInt64, narrowed to 32 bits the way the service's numbers are held: the 64-bit value is
// truncated to its low 32 bits (two's complement), so "4294967297" gives 1.
std::int32_t ToInt32(std::string_view text);
// Real number conversion for sort keys: leading blanks, then the longest prefix that reads as a
// decimal number ("3.5x" gives 3.5); 0 when there is none.
double ToDouble(std::string_view text);

std::string Decimal(std::int64_t value);

// Removes leading and trailing spaces (0x20 only; tabs and the GBK ideographic space A1 A1 stay).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Splits at every occurrence of `separator`. An empty text gives no pieces at all; otherwise
// every piece is kept, empty ones included, so "a||b|" gives {"a", "", "b", ""}.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Replaces every non-overlapping occurrence of `from`, left to right. An empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// ASCII-only upper/lower case; other bytes are kept.
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);

// The longest start of `text` of at most `maxBytes` bytes that ends between two characters. A byte
// below 0x80 is a character of its own; a lead byte 0x81..0xFE starts a two-byte character, or a
// four-byte one when the byte after it is a digit (GB18030). A character cut off by the end of
// the text counts as whole.
std::string CharacterPrefix(std::string_view text, std::size_t maxBytes);

// Two hex digits per byte, high nibble first ("\x1F\xA0" -> "1FA0", or "1fa0" when !upper).
std::string Hex(std::string_view bytes, bool upper = true);
// "%" and the two upper-case hex digits of `byte`, appended to `out` (percent-encoding).
void AppendPercentEscape(std::string& out, unsigned char byte);

}  // namespace tallowby::text
