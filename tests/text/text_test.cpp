// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

#include <limits>

namespace tallowby::text {
namespace {

struct FindCase {
  const char* haystack;
  const char* needle;
  int start;
  int exact;
  int noCase;
};

TEST(TextFind, PositionsAreOneBasedAndMinusOneWhenMissing) {
  const FindCase cases[] = {
      {"abcabc", "abc", 1, 1, 1},
      {"abcabc", "abc", 2, 4, 4},
      {"abcabc", "abc", 5, -1, -1},
      {"abcABC", "ABC", 1, 4, 1},
      {"xYz", "xyz", 1, -1, 1},
      {"abc", "", 1, -1, -1},
      {"abc", "c", 0, 3, 3},    // a start below 1 counts as 1
      {"abc", "c", 3, 3, 3},
      {"abc", "c", 4, -1, -1},  // past the end
      {"", "a", 1, -1, -1},
      {"currTime=\"5\"", "currtime=\"", 1, -1, 1},
      // A needle found by its first byte that has no case, wherever that byte stands.
      {"a=b SLOT=1 slot=2", "slot=", 1, 12, 5},
      {"a=b SLOT=1 slot=2", "slot=", 6, 12, 12},
      {"ab=", "B=", 1, -1, 2},
      {"A=B=", "b=", 1, -1, 3},
      {"x=", "xx=", 1, -1, -1},
      {"<CArd <card", "<card", 1, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
    EXPECT_EQ(Find(c.haystack, c.needle, c.start), c.exact);
    EXPECT_EQ(FindNoCase(c.haystack, c.needle, c.start), c.noCase);
  }
}

TEST(TextFind, CaseFoldingLeavesDoubleByteCharactersAlone) {
  // GBK "中" is D6 D0; folding must not turn a trail byte into something else.
  const std::string gb = "\xD6\xD0" "A";
  EXPECT_EQ(FindNoCase(gb, "a"), 3);
  EXPECT_EQ(FindNoCase(gb, "\xF6\xF0"), -1);
}

TEST(TextCut, BetweenAndFromClipToTheText) {
  EXPECT_EQ(Between("abcdef", 2, 4), "bc");
  EXPECT_EQ(Between("abcdef", 0, 3), "ab");
  EXPECT_EQ(Between("abcdef", 5, 100), "ef");
  EXPECT_EQ(Between("abcdef", 4, 4), "");
  EXPECT_EQ(Between("abcdef", 4, 2), "");
  EXPECT_EQ(Between("abcdef", -1, -1), "");
  EXPECT_EQ(From("abcdef", 3), "cdef");
  EXPECT_EQ(From("abcdef", 7), "");
}

TEST(TextNumber, ConversionRules) {
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"0", 0},       {"42", 42},      {"-7", -7},      {"+9", 9},         {"  15", 15},
      {"12ab", 12},   {"ab12", 0},     {"", 0},         {"-", 0},          {" - 3", 0},
      {"3.9", 3},     {"007", 7},      {"\xBF\xD5", 0},  // "空" is not a number
      {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToInt64(c.text), c.value);
  }
  EXPECT_EQ(ToInt32("2147483647"), 2147483647);
  EXPECT_EQ(ToInt32("2147483648"), -2147483647 - 1);  // low 32 bits, two's complement
  EXPECT_EQ(ToInt32("4294967297"), 1);
  EXPECT_EQ(Decimal(-15), "-15");
}

TEST(TextNumber, RealConversionForSortKeys) {
  EXPECT_DOUBLE_EQ(ToDouble(" 3.5x"), 3.5);
  EXPECT_DOUBLE_EQ(ToDouble("-2"), -2);
  EXPECT_DOUBLE_EQ(ToDouble("+4"), 4);
  EXPECT_DOUBLE_EQ(ToDouble(""), 0);
  EXPECT_DOUBLE_EQ(ToDouble("x1"), 0);
}

TEST(TextTrim, RemovesSpacesAtBothEndsOnly) {
  const struct {
    std::string_view in;
    std::string both;
    std::string left;
    std::string right;
  } cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},  // inner spaces stay
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
      // Only the space 0x20 is trimmed: tabs, line ends and the GBK ideographic space (A1 A1) stay.
      {"\t1\t", "\t1\t", "\t1\t", "\t1\t"},
      {" \t1 ", "\t1", "\t1 ", " \t1"},
      {"\r\n1\r\n", "\r\n1\r\n", "\r\n1\r\n", "\r\n1\r\n"},
      {"\xA1\xA1" "x" "\xA1\xA1", "\xA1\xA1" "x" "\xA1\xA1", "\xA1\xA1" "x" "\xA1\xA1",
       "\xA1\xA1" "x" "\xA1\xA1"},
      {" \xD6\xD0 ", "\xD6\xD0", "\xD6\xD0 ", " \xD6\xD0"},  // a double-byte character stays whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
  }
}

TEST(TextSplit, KeepsEmptyPiecesButNotForEmptyText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("", "|"), V{});
  EXPECT_EQ(Split("a", "|"), V{"a"});
  EXPECT_EQ(Split("a||b|", "|"), (V{"a", "", "b", ""}));
  EXPECT_EQ(Split("1],[2],[3", "],["), (V{"1", "2", "3"}));
  EXPECT_EQ(Split("a,b", ""), V{"a,b"});
}

TEST(TextReplace, ReplacesEveryOccurrenceLeftToRight) {
  EXPECT_EQ(ReplaceAll("a\nb\n\nc", "\n", ""), "abc");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ToUpperAscii("ab\xD6\xD0z"), "AB\xD6\xD0Z");
  EXPECT_EQ(ToLowerAscii("AbC"), "abc");
}

TEST(TextHex, DigitsPerByteAndPercentEscapes) {
  EXPECT_EQ(Hex("\x1F\xA0"), "1FA0");
  EXPECT_EQ(Hex("\x1F\xA0", false), "1fa0");
  EXPECT_EQ(Hex(""), "");
  std::string out = "a";
  AppendPercentEscape(out, 0x2F);
  AppendPercentEscape(out, 0xD6);
  EXPECT_EQ(out, "a%2F%D6");
}

TEST(TextCut, CharacterPrefixNeverSplitsACharacter) {
  const std::string theme = Gb("星座");        // two two-byte characters
  const std::string mixed = "A" + Gb("星座");  // one byte, then two two-byte characters
  const std::string fourByte = "\x81\x30\x81\x30" "ab";
  const struct {
    std::string text;
    std::size_t maxBytes;
    std::string expected;
  } cases[] = {
      {theme + Gb("物语"), 4, theme},
      {mixed, 4, "A" + Gb("星")},  // the second character would end at byte 5
      {"abcdef", 4, "abcd"},
      {Gb("星"), 4, Gb("星")},
      {"", 4, ""},
      {fourByte, 4, "\x81\x30\x81\x30"},
      {fourByte, 3, ""},
      {"\xD0", 4, "\xD0"},  // a lead byte at the end is taken as it stands
      {theme, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CharacterPrefix(c.text, c.maxBytes), c.expected) << c.text;
}

}  // namespace
}  // namespace tallowby::text
