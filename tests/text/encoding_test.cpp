// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tallowby::text {
namespace {

// Pins the conversions between UTF-8, GB18030, UTF-16 and GBK down to exact bytes. Valid text must
// survive a round trip, while malformed input must yield a fixed number of replacements and leave
// its valid neighbours intact. The tables spell input as raw bytes, so the results do not depend
// on the encoding of the source. The replacement is "?" in GB18030 and GBK output, and U+FFFD in
// UTF-8 and UTF-16 output.
TEST(Encoding, Utf8AndGb18030RoundTrip) {
  const std::string utf8 = "魔卡 abc 抽卡数：";
  const std::string gb = Utf8ToGb18030(utf8);
  EXPECT_EQ(gb, "\xC4\xA7\xBF\xA8 abc \xB3\xE9\xBF\xA8\xCA\xFD\xA3\xBA");
  EXPECT_EQ(Gb18030ToUtf8(gb), utf8);
  // "抽卡数：" is exactly 8 bytes in GBK; the draw caption depends on it.
  EXPECT_EQ(Gb("抽卡数：").size(), 8u);
}

TEST(Encoding, CharactersOutsideGbkStillConvertToGb18030) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string gb = Utf8ToGb18030(emoji);
  EXPECT_EQ(gb.size(), 4u);
  EXPECT_EQ(Gb18030ToUtf8(gb), emoji);
}

TEST(Encoding, MalformedInputIsReplacedNotFatal) {
  // The literal is split because a hex escape takes every hex digit after it: "\xFFb" would be
  // read as one oversized escape.
  EXPECT_EQ(Utf8ToGb18030("a\xFF" "b"), "a?b");
  EXPECT_EQ(Utf8ToGb18030("ab\xE4\xB8"), "ab?");  // truncated sequence at the end
  EXPECT_EQ(Gb18030ToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8ToGb18030(""), "");
}

// The what text is printed when a case fails, since the raw bytes are hard to read in a test log.
struct BadInputCase {
  const char* what;
  std::string input;
  std::string expected;
};

// "?" stands for one replacement; each case is converted in both directions it applies to.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The rule under test is how many bytes one replacement uses up. A broken four-byte form gives up
// only its lead, and decoding resumes at the next byte: 81 30 81 20 becomes a replacement, "0", a
// second replacement for the 81, and a space. When the text ends inside the form, the whole tail
// counts as one, so 81 30 81 at the end gives a single replacement.
TEST(Encoding, OneReplacementPerInvalidGb18030Sequence) {
  const std::vector<BadInputCase> cases = {
      {"lone 0xFF", "a\xFF" "b", "a" + kR + "b"},
      {"lone 0x80", "a\x80" "b", "a" + kR + "b"},
      {"lead before an ASCII byte keeps the byte", "\x81!", kR + "!"},
      {"lead before 0x7F keeps it", "\x81\x7F", kR + "\x7F"},
      {"lead before 0xFF takes it", "\x81\xFF" "a", kR + "a"},
      {"two broken pairs", "\x81\xFF\x82\xFF", kR + kR},
      {"unassigned four-byte code", "\x84\x32\xA5\x30" "a", kR + "a"},
      {"four-byte code above U+10FFFF", "\xE3\x32\x9A\x36", kR},
      {"four-byte form with a bad third byte", "\x81\x30\x20\x30", kR + "0 0"},
      {"four-byte form with a bad fourth byte", "\x81\x30\x81 ", kR + "0" + kR + " "},
      {"truncated lead at the end", "a\x81", "a" + kR},
      {"truncated four-byte tail of two", "a\x81\x30", "a" + kR},
      {"truncated four-byte tail of three", "a\x81\x30\x81", "a" + kR},
      {"valid text around a bad byte", "\xD6\xD0\xFF\xD6\xD0", "\xE4\xB8\xAD" + kR + "\xE4\xB8\xAD"},
  };
  for (const BadInputCase& c : cases) {
    EXPECT_EQ(Gb18030ToUtf8(c.input), c.expected) << c.what;
    // The expected UTF-8 is converted to UTF-16 for the comparison, so one table holds both
    // decoders to the same replacement count and positions.
    EXPECT_EQ(Gb18030ToUtf16(c.input), Utf8ToUtf16(c.expected)) << c.what;
  }
}

// A start that could still become valid is replaced as one unit: F0 9F 98 before "a" gives one
// "?". A byte that cannot follow its lead ends the unit at once, so in E0 80 AF each of the three
// bytes is replaced separately.
TEST(Encoding, OneReplacementPerInvalidUtf8Sequence) {
  const std::vector<BadInputCase> cases = {
      {"stray continuation byte", "a\x80" "b", "a?b"},
      {"two stray continuation bytes", "\x80\xBF", "??"},
      {"never a lead", "\xC0\xC1\xF5\xFF", "????"},
      {"overlong two-byte form", "\xC0\xAF", "??"},
      {"overlong three-byte form", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"three-byte start cut by ASCII", "\xE4\xB8" "a", "?a"},
      {"four-byte start cut by ASCII", "\xF0\x9F\x98" "a", "?a"},
      {"two cut starts in a row", "\xE4\xB8\xE4\xB8", "??"},
      {"truncated two-byte tail", "a\xC3", "a?"},
      {"truncated four-byte tail", "a\xF0\x9F\x98", "a?"},
      {"valid characters around", "\xE4\xB8\xAD\xE4\xE4\xB8\xAD", "\xD6\xD0?\xD6\xD0"},
  };
  for (const BadInputCase& c : cases) {
    EXPECT_EQ(Utf8ToGb18030(c.input), c.expected) << c.what;
    const std::u16string units = Utf8ToUtf16(c.input);
    // Only the number of replacements is compared here. That works because no input contains a
    // real "?", so each one in the expected text marks a replacement.
    EXPECT_EQ(std::count(units.begin(), units.end(), u'\uFFFD'), std::count(c.expected.begin(), c.expected.end(), '?'))
        << c.what;
  }
}

TEST(Encoding, Utf8TextConvertsTheSameWhereverItsAsciiRunsBeginAndEnd) {
  const std::string kZhong = "\xE4\xB8\xAD";  // 中, D6 D0 in GB18030
  // 21 bytes make two groups of eight with five left over, so both the grouped reading and the
  // remainder are exercised.
  const std::string kLong(21, 'a');          // longer than the runs read eight bytes at a time
  const struct {
    std::string utf8;
    std::string gb;
  } cases[] = {
      {"abc" + kZhong + "def", "abc\xD6\xD0" "def"},
      {kLong + kZhong + kLong + kZhong, kLong + "\xD6\xD0" + kLong + "\xD6\xD0"},
      {kZhong + kZhong + "x", "\xD6\xD0\xD6\xD0x"},
      {std::string("\0a", 2) + kZhong, std::string("\0a", 2) + "\xD6\xD0"},
      {"\xE4\xB8" "A", "?A"},                  // a sequence cut short by an ASCII byte
      {"A\xE4\xB8", "A?"},                     // and by the end
      {"\xC3" + kLong, "?" + kLong},
      {"\x80\x80x" + kZhong, "??x\xD6\xD0"},  // each lone continuation byte alone
      {kLong + "\xF0\x9F" + kLong, kLong + "?" + kLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToGb18030(c.utf8), c.gb);
  }
}

// Characters above U+FFFF must come out as two code units, and a bad byte as a single U+FFFD, from
// either source encoding.
TEST(Encoding, Gb18030ToUtf16) {
  EXPECT_EQ(Gb18030ToUtf16("\xD6\xD0" "a"), u"\u4E2Da");
  EXPECT_EQ(Gb18030ToUtf16(Utf8ToGb18030("\xF0\x9F\x98\x80")), u"\U0001F600");  // a surrogate pair
  EXPECT_EQ(Gb18030ToUtf16("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xE4\xB8\xAD\xF0\x9F\x98\x80" "a\xFF"), u"\u4E2D\U0001F600a\uFFFD");
}

TEST(Encoding, Utf16ToGbk) {
  EXPECT_EQ(Utf16ToGbk(u"\u4E2D\u6587ab"), "\xD6\xD0\xCE\xC4" "ab");
  // A lone surrogate and a character outside GBK each become "?".
  EXPECT_EQ(Utf16ToGbk(std::u16string(1, char16_t(0xD800)) + u"a"), "?a");
  EXPECT_EQ(Utf16ToGbk(u"\U0001F600"), "??");  // one "?" per code unit of the pair
  // The explicit lengths keep the embedded NUL in both strings; built from a bare pointer, they
  // would stop after "a" and the case would prove nothing.
  EXPECT_EQ(Utf16ToGbk(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tallowby::text
