// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace tallowby::text {
namespace {

// Treats code-page texts as plain bytes: it searches, cuts, trims, splits, replaces, changes case,
// converts numbers and writes hex. Searches take 1-based positions; SearchFrom turns them into
// 0-based offsets on the way in and Position turns the result back, while Between does its own
// shift and From relies on it. CharacterPrefix is the one function here that respects character
// boundaries. No state is kept between calls, and returned strings own their bytes, so a view
// passed in has to live only for the call.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only the space is trimmed: the texts that are trimmed (password, code, typed numbers) keep any
// other character, tabs and the ideographic space included.
std::size_t LeadingSpaces(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// Counts back from the end and stops at the start, so a text of spaces alone is counted whole and
// TrimRight leaves "".
std::size_t TrailingSpaces(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.size() - n;
}

// The 0-based offset where a search from 1-based `start` begins; npos when it cannot match.
std::size_t SearchFrom(std::string_view haystack, std::string_view needle, int start) {
  if (start < 1) start = 1;
  // The last usable start equals the length: in "abc" a start of 3 gives offset 2, and 4 finds
  // nothing. The empty needle is refused here because string_view::find would report a match for
  // it.
  if (needle.empty() || static_cast<std::size_t>(start) > haystack.size()) return std::string_view::npos;
  return static_cast<std::size_t>(start - 1);
}

int Position(std::size_t offset) {
  // npos is tested before the cast, as it does not fit an int.
  return offset == std::string_view::npos ? kNotFound : static_cast<int>(offset) + 1;
}

// Indexes `b` by the length of `a`, so both must be equally long; FindNoCase checks that a
// full-length slice remains before it calls.
bool EqualNoCase(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

// Answers of a megabyte are searched element by element while the window waits, so both
// searches go through the library's memchr-based scans rather than a compare per byte.
int Find(std::string_view haystack, std::string_view needle, int start) {
  const std::size_t from = SearchFrom(haystack, needle, start);
  return from == std::string_view::npos ? kNotFound : Position(haystack.find(needle, from));
}

int FindNoCase(std::string_view haystack, std::string_view needle, int start) {
  const std::size_t from = SearchFrom(haystack, needle, start);
  if (from == std::string_view::npos) return kNotFound;
  const std::size_t size = needle.size();
  // An anchor: the needle's first byte that has no other case, looked for with the fast scan
  // (every marker the readers look for holds one: "<card", "slot=").
  std::size_t anchor = 0;
  while (anchor < size && LowerAscii(needle[anchor]) != UpperAscii(needle[anchor])) ++anchor;
  // A needle of letters alone, such as "card", has no anchor, so each start is compared in turn.
  if (anchor == size) {
    for (std::size_t at = from; at + size <= haystack.size(); ++at) {
      if (EqualNoCase(haystack.substr(at, size), needle)) return Position(at);
    }
    return kNotFound;
  }
  // Starting at from + anchor keeps a - anchor from falling below `from`. For "slot=" in "xSLOT=1"
  // the anchor index is 4, "=" is found at offset 5, the candidate starts at offset 1 and the
  // result is position 2.
  for (std::size_t a = haystack.find(needle[anchor], from + anchor); a != std::string_view::npos;
       a = haystack.find(needle[anchor], a + 1)) {
    const std::size_t at = a - anchor;
    // Later anchors lie further right, so once one candidate runs past the end, the others would
    // too.
    if (at + size > haystack.size()) return kNotFound;
    if (EqualNoCase(haystack.substr(at, size), needle)) return Position(at);
  }
  return kNotFound;
}

std::string Between(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  // `to` is exclusive, so length + 1 is the highest useful bound: Between("abcd", 2, 4) copies two
  // bytes from offset 1, "bc".
  const int end = std::min<int>(to, static_cast<int>(text.size()) + 1);
  // Also catches a `from` beyond the end, for which substr would throw.
  if (end <= from) return {};
  return std::string(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from)));
}

std::string From(std::string_view text, int from) {
  return Between(text, from, static_cast<int>(text.size()) + 1);
}

std::int64_t ToInt64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before the multiplication, because signed overflow is undefined. At
    // 922337203685477580 a further 7 still fits and an 8 saturates; with a minus sign that yields
    // the minimum, which is exactly what "-9223372036854775808" means.
    if (value > (kMax - digit) / 10) {
      saturated = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (saturated) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
  return negative ? -value : value;
}

std::int32_t ToInt32(std::string_view text) {
  // Saturation happens at 64 bits, before the narrowing, so a text above the 64-bit maximum ends
  // as -1: the low 32 bits of that maximum are all ones.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ToInt64(text))));
}

double ToDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over first.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  // The fixed format reads no exponent, so "1e5" gives 1. from_chars also ignores the locale and
  // needs no terminating zero, which a string_view does not guarantee.
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr == begin) return 0;
  return value;
}

std::string Decimal(std::int64_t value) { return std::to_string(value); }

std::string TrimLeft(std::string_view text) { return std::string(text.substr(LeadingSpaces(text))); }

std::string TrimRight(std::string_view text) {
  return std::string(text.substr(0, text.size() - TrailingSpaces(text)));
}

std::string Trim(std::string_view text) { return TrimRight(text.substr(LeadingSpaces(text))); }

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // Without this test the loop would return one empty piece for an empty text.
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t begin = 0;
  // Each separator closes one piece and the remainder forms the last, so n separators give n + 1
  // pieces. After a trailing separator `begin` equals the length, which find and substr both
  // accept.
  while (true) {
    const std::size_t at = text.find(separator, begin);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(begin));
      return pieces;
    }
    pieces.emplace_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  while (true) {
    const std::size_t at = text.find(from, begin);
    if (at == std::string_view::npos) break;
    out.append(text.substr(begin, at - begin));
    out.append(to);
    // The search resumes behind the match in the source, so inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    begin = at + from.size();
  }
  out.append(text.substr(begin));
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperAscii);
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

// substr clips to the text, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Walks from the first byte, because a byte's role depends on those before it: a trail byte may
// have the value of a letter or of a lead byte.
std::string CharacterPrefix(std::string_view text, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    std::size_t length = 1;
    if (lead >= 0x81 && lead <= 0xFE) {
      const bool fourBytes = end + 1 < text.size() && text[end + 1] >= '0' && text[end + 1] <= '9';
      length = fourBytes ? 4 : 2;
    }
    // Keeps `end` inside the text when the last character is incomplete. For the bytes B0 A1 41, a
    // limit of 2 keeps the first two and a limit of 1 keeps none.
    length = std::min(length, text.size() - end);
    if (end + length > maxBytes) break;
    end += length;
  }
  return std::string(text.substr(0, end));
}

std::string Hex(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    // Where char is signed, a byte from 0x80 up would otherwise shift to a negative index.
    const auto byte = static_cast<unsigned char>(ch);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

void AppendPercentEscape(std::string& out, unsigned char byte) {
  out += '%';
  out += Hex(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

}  // namespace tallowby::text
