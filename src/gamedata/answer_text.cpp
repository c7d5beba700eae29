// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/answer_text.h"

#include <vector>

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::gamedata {
namespace {

// Pulls attribute values out of answers and turns hex character references into GBK text.
// DecodeHexEntities cuts a nick at its references and passes the digits of each to HexQuadsToText,
// which builds UTF-16 units from pairs read by HexPairValue. That helper counts leading hex digits
// only: "4G" gives 4 and "G4" gives 0.
int HexPairValue(std::string_view pair) {
  int value = 0;
  for (const char c : pair) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string AttributeValue(std::string_view text, std::string_view name, int start, bool ignoreCase) {
  const std::string marker = std::string(name) + "=";
  const int p = ignoreCase ? text::FindNoCase(text, marker, start) : text::Find(text, marker, start);
  if (p == text::kNotFound) return {};
  const int e = text::Find(text, "\" ", p);
  if (e == text::kNotFound) return {};
  // For name="ab" at position 1 the marker has 5 bytes, so the value starts at 1 + 5 + 1 = 7, past
  // the opening quote, and ends before the closing quote at 9.
  return text::Between(text, p + static_cast<int>(marker.size()) + 1, e);
}

std::string HexQuadsToText(std::string_view quads) {
  std::u16string units;
  for (std::size_t at = 0; at < quads.size(); at += 4) {
    const std::string_view group = quads.substr(at, 4);
    const std::string_view high = group.substr(0, 2);
    const std::string_view low = group.size() >= 2 ? group.substr(group.size() - 2) : group;
    // "4F60" gives 0x4F << 8 | 0x60 = 0x4F60; a short last group "abc" is read as "ab" and "bc",
    // giving 0xABBC.
    const auto unit = static_cast<char16_t>((HexPairValue(high) << 8) | HexPairValue(low));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return text::Utf16ToGbk(units);
}

std::string DecodeHexEntities(std::string_view input) {
  const std::string stripped = text::ReplaceAll(input, ";", "");
  const std::vector<std::string> pieces = text::Split(stripped, "&#x");
  // Returns the input and not the stripped copy, so a nick without references keeps its
  // semicolons.
  if (pieces.size() < 2) return std::string(input);
  std::string out = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece.size() < 5) {
      out += HexQuadsToText(piece);
    } else {
      out += HexQuadsToText(std::string_view(piece).substr(0, 4));
      out += piece.substr(4);
    }
  }
  // A nick that decodes to nothing (only empty or zero references) is shown as it came.
  if (out.empty()) return std::string(input);
  return out;
}

}  // namespace tallowby::gamedata
