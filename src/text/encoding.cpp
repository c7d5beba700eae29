// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallowby::text {
namespace {

// How many bytes at the start of `rest` make up one invalid sequence, the input iconv stopped at.
using BadSequenceLength = std::size_t (*)(std::string_view rest);

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

unsigned char ByteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// GB18030 as browsers decode it: a lead byte whose second byte is a valid trail (or whose
// four-byte form is complete) makes one sequence with it even when no character is assigned to
// the code; a lead byte followed by anything else is one sequence alone, and what follows is read
// again from there (an ASCII byte after a lead is a character of its own). A tail cut off by the
// end of the input is one sequence.
std::size_t Gb18030BadSequenceLength(std::string_view rest) {
  const unsigned char lead = ByteAt(rest, 0);
  if (!InRange(lead, 0x81, 0xFE) || rest.size() == 1) return 1;
  const unsigned char second = ByteAt(rest, 1);
  if (InRange(second, 0x30, 0x39)) {
    if (rest.size() == 2) return 2;
    if (!InRange(ByteAt(rest, 2), 0x81, 0xFE)) return 1;
    if (rest.size() == 3) return 3;
    return InRange(ByteAt(rest, 3), 0x30, 0x39) ? 4 : 1;
  }
  if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) return 2;
  // 0xFF is no character's byte at all and goes with the lead; an ASCII byte is read again.
  return second == 0xFF ? 2 : 1;
}

// UTF-8 by the maximal-subpart rule (Unicode's recommended practice): the longest start of a
// well-formed sequence is one replacement, and a byte that can start none is one on its own.
std::size_t Utf8BadSequenceLength(std::string_view rest) {
  const unsigned char lead = ByteAt(rest, 0);
  std::size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  std::size_t taken = 1;
  while (taken < length && taken < rest.size()) {
    const unsigned char next = ByteAt(rest, taken);
    const bool fits = taken == 1 ? InRange(next, secondLow, secondHigh) : InRange(next, 0x80, 0xBF);
    if (!fits) break;
    ++taken;
  }
  return taken;
}

// UTF-16 input: one code unit.
std::size_t Utf16BadSequenceLength(std::string_view rest) { return std::min<std::size_t>(2, rest.size()); }

// The length of the run of ASCII bytes (or, with `ascii` false, of other bytes) at the start of
// `text`, eight bytes at a time where it can.
std::size_t RunLength(std::string_view text, bool ascii) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t n = 0;
  for (std::uint64_t word = 0; n + sizeof word <= text.size(); n += sizeof word) {
    std::memcpy(&word, text.data() + n, sizeof word);
    if ((word & kHighBits) != (ascii ? 0 : kHighBits)) break;
  }
  while (n < text.size() && (ByteAt(text, n) < 0x80) == ascii) ++n;
  return n;
}

// One iconv pass that never gives up: an invalid or incomplete input sequence, or a character the
// target cannot hold, is skipped (its length told by `badLength`) and replaced by `replacement`.
// iconv handles are cheap enough to open per call, and per-call handles keep the conversions safe
// to use from the game service's worker threads.
// `asciiAsItIs`: the input never uses an ASCII byte inside a longer sequence and the target
// writes ASCII as it is (UTF-8 to GB18030), so ASCII runs are copied past iconv, which then sees
// only the runs between them; an answer of a megabyte is nearly all ASCII.
std::string Convert(const char* to, const char* from, const char* input, std::size_t inputSize,
                    BadSequenceLength badLength, std::string_view replacement, bool asciiAsItIs = false) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.reserve(inputSize + inputSize / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputSize;
  while (inLeft > 0) {
    // What iconv is given now, and what lies beyond it.
    std::size_t runLeft = inLeft;
    if (asciiAsItIs) {
      const std::size_t ascii = RunLength(std::string_view(in, inLeft), true);
      out.append(in, ascii);
      in += ascii;
      inLeft -= ascii;
      runLeft = RunLength(std::string_view(in, inLeft), false);
      if (runLeft == 0) continue;
    }
    const std::size_t beyond = inLeft - runLeft;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &runLeft, &outPtr, &outLeft);
    inLeft = runLeft + beyond;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end): replace and go on.
    const std::size_t step = std::clamp<std::size_t>(badLength(std::string_view(in, runLeft)), 1, runLeft);
    in += step;
    inLeft -= step;
    out.append(replacement);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

// Little-endian UTF-16 bytes from iconv, as code units.
std::u16string ToUtf16(const char* from, std::string_view input, BadSequenceLength badLength) {
  const std::string bytes = Convert("UTF-16LE", from, input.data(), input.size(), badLength, "\xFD\xFF");
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

}  // namespace

std::string Utf8ToGb18030(std::string_view utf8) {
  return Convert("GB18030", "UTF-8", utf8.data(), utf8.size(), Utf8BadSequenceLength, "?", true);
}

std::string Gb18030ToUtf8(std::string_view gb) {
  return Convert("UTF-8", "GB18030", gb.data(), gb.size(), Gb18030BadSequenceLength, "\xEF\xBF\xBD");
}

std::u16string Gb18030ToUtf16(std::string_view gb) { return ToUtf16("GB18030", gb, Gb18030BadSequenceLength); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16("UTF-8", utf8, Utf8BadSequenceLength); }

std::string Utf16ToGbk(std::u16string_view utf16) {
  // Native byte order, one code unit (2 bytes) skipped per bad unit.
  return Convert("GBK", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 Utf16BadSequenceLength, "?");
}

}  // namespace tallowby::text
