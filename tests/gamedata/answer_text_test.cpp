// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/answer_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tallowby::gamedata {
namespace {

using text::Gb;

TEST(HexEntities, DecodesFourDigitReferences) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"&#x4E2D;&#x6587;ab", Gb("中文ab")},
      {"&#x4e2d;", Gb("中")},
      {"plain", "plain"},               // no reference: unchanged
      {"a;b", "a;b"},                   // no reference: unchanged, ";" kept
      {"x&#x4E2D;", "x" + Gb("中")},     // text before the first reference is kept
      {"&#x4E2D;;;y", Gb("中") + "y"},  // every ";" goes
      {"&#x0041", "A"},
      // When the decoding gives nothing at all, the input comes back unchanged.
      {"&#x", "&#x"},
      {"&#x;", "&#x;"},
      {"&#x0000;", "&#x0000;"},
      {"&#x0000;&#x;", "&#x0000;&#x;"},
      {"&#x0000;b", "b"},  // a zero reference gives nothing, the rest of its piece stays
      {"x&#x", "x"},       // the kept text before the first reference is not empty
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHexEntities(c.in), c.out) << c.in;
}

TEST(HexEntities, QuadsToText) {
  EXPECT_EQ(HexQuadsToText("4E2D6587"), Gb("中文"));
  EXPECT_EQ(HexQuadsToText("0041"), "A");
  EXPECT_EQ(HexQuadsToText("4E2D4"), Gb("中") + HexQuadsToText("0404"));  // a short group's pairs overlap
  EXPECT_EQ(HexQuadsToText("00000041"), "");  // conversion stops at a zero unit
  EXPECT_EQ(HexQuadsToText("zz41"), "A");     // a pair that is not hex counts as 0
  EXPECT_EQ(HexQuadsToText(""), "");
}

TEST(AttributeRule, ValueBetweenMarkerAndQuoteBlank) {
  const std::string t = R"(<a lv="3" giftlv="9" money="100" last="x">)";
  EXPECT_EQ(AttributeValue(t, "lv"), "3");  // the first occurrence counts
  EXPECT_EQ(AttributeValue(t, "money"), "100");
  EXPECT_EQ(AttributeValue(t, "last"), "");   // no quote-blank after it
  EXPECT_EQ(AttributeValue(t, "none"), "");
  EXPECT_EQ(AttributeValue(t, "MONEY", 1, true), "100");
  EXPECT_EQ(AttributeValue(t, "lv", 5), "9");  // searched from a later start it finds giftlv's
}

}  // namespace
}  // namespace tallowby::gamedata
