// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code-page conversions at the edges of the core (service answers, the GUI, file names).
//
// Malformed input never fails a conversion: an input byte sequence that is not valid in the
// source encoding, or a character the target cannot hold, becomes one replacement in the output
// ("?" in GB18030/GBK output, U+FFFD in UTF-8 output) and the conversion goes on after it.
// A sequence is what browsers take as one: in UTF-8 the longest start of a well-formed sequence
// (a byte that starts none is one alone); in GB18030 a lead byte with its trail byte, or with the
// three of a complete four-byte form, even when no character is assigned there, but a lead byte
// alone when the next byte cannot follow it; a tail cut off by the end of the input is one.

#include <string>
#include <string_view>

namespace tallowby::text {

// Service answers arrive in UTF-8; the core searches them as GB18030.
std::string Utf8ToGb18030(std::string_view utf8);

// GB18030 (and so GBK) bytes to UTF-8, for Qt views and file names.
std::string Gb18030ToUtf8(std::string_view gb);

// UTF-16 code units to GBK bytes. Every unit is converted, a zero unit included (it gives a NUL
// byte); callers that want C-string semantics cut the input first. Each code unit that cannot be
// converted (a lone surrogate, either half of a pair outside GBK, a BMP character outside GBK)
// becomes one "?". The units are read in the machine's byte order (little-endian here).
std::string Utf16ToGbk(std::u16string_view utf16);

// GB18030 (or UTF-8) bytes to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string Gb18030ToUtf16(std::string_view gb);
std::u16string Utf8ToUtf16(std::string_view utf8);

// GBK/GB18030 bytes for a UTF-8 literal of the source code (captions, log texts).
inline std::string Gb(std::string_view utf8) { return Utf8ToGb18030(utf8); }

}  // namespace tallowby::text
