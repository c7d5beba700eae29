// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text rules shared by the readers of the game service's answers: attribute values and the hex
// character references that carry non-ASCII nicks.

#include <string>
#include <string_view>

namespace tallowby::gamedata {

// Attribute rule of the service's answers: the text after `name="` up to the next `" `. Searched
// from 1-based `start`; ASCII case ignored when `ignoreCase`. Empty when either end is missing.
std::string AttributeValue(std::string_view text, std::string_view name, int start = 1, bool ignoreCase = false);

// Nicks carry non-ASCII characters as "&#x" + four hex digits + ";". Every ";" is dropped, then
// each piece after an "&#x" gives one character from its first four bytes followed by the rest of
// the piece as it is. Text before the first "&#x" is kept as it is. A text without any "&#x", and
// one whose decoding comes out empty ("&#x;", "&#x0000;"), is returned unchanged.
std::string DecodeHexEntities(std::string_view text);

// Groups of four hex digits to GBK: each group gives one UTF-16 unit whose high byte is the value
// of its first two characters and whose low byte that of its last two (a short last group
// overlaps them). Conversion stops at a zero unit. A pair that is not hex counts by its leading
// hex digits (none = 0).
std::string HexQuadsToText(std::string_view quads);

}  // namespace tallowby::gamedata
