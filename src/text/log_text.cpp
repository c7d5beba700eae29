// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/log_text.h"

#include "text/text.h"

namespace tallowby::text {
namespace {

// Bytes from 0x80 up do not count, since they may be parts of multi-byte characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += Hex(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
}

// Length of the GB18030 character starting at `i`: 4 when a lead byte is followed by a digit, 2
// after any other lead byte, 1 otherwise (a cut-off character counts its bytes one by one).
std::size_t GbCharacterLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The bounds test comes first, so a lead byte at the very end counts alone and text[i + 1] is
  // not read past the end.
  if (c < 0x81 || c > 0xFE || i + 1 >= text.size()) return 1;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second >= 0x30 && second <= 0x39) return i + 3 < text.size() ? 4 : 1;
  return 2;
}


}  // namespace

// Gives the length of the well-formed UTF-8 sequence at `i`, or 0 when there is none: a stray
// continuation byte, an overlong form, a surrogate or a cut-off tail. `i` must be inside the text.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  // These bounds apply to the second byte only; later ones may be 0x80 to 0xBF. With lead 0xE0 the
  // second must be at least 0xA0, so the overlong E0 80 80 gives 0.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// `maxBytes` limits the kept text, not the note added after it. Whole characters are kept: with
// three two-byte characters and a limit of 5, `end` stops at 4 and the note says 2 more bytes.
std::string Excerpt(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = GbCharacterLength(text, end);
    if (end + length > maxBytes) break;
    end += length;
  }
  return std::string(text.substr(0, end)) + "...(" + Decimal(static_cast<std::int64_t>(text.size() - end)) +
         " more bytes)";
}

// Going byte by byte does not split GB18030 characters, because their second and later bytes are
// never below 0x30 nor 0x7F.
std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      AppendEscaped(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string EscapeForTerminal(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8SequenceLength(utf8, i);
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (length == 0) {
      // Only this one byte is escaped and decoding restarts at the next, so a valid character
      // right after a broken one is still shown.
      out += "\\x" + Hex(utf8.substr(i, 1));
      ++i;
      continue;
    }
    if (length == 1 && IsControl(c)) {
      AppendEscaped(out, c);
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += "\\u00" + Hex(utf8.substr(i + 1, 1));
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace tallowby::text
