// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tallowby::text {
namespace {

TEST(LogText, ControlBytesAreShownEscapedAndCharactersStayWhole) {
  const struct {
    std::string in;
    std::string escaped;
  } cases[] = {
      {"plain", "plain"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7F"},
      // Double-byte characters keep their bytes (no trail byte is a control byte).
      {Gb("魔卡表十"), Gb("魔卡表十")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeControlBytes(c.in), c.escaped);
  }
}

TEST(LogText, TheTerminalSeesNoControlOfAnyKind) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"version \x1b]0;pwned\x07", "version \\x1B]0;pwned\\x07"},
      {"\xc2\x9b" "2J", "\\u009B2J"},        // C1 CSI written as a character
      {"\x9b" "2J", "\\x9B2J"},              // a lone byte that is no UTF-8
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},   // an encoded surrogate is no UTF-8 either
      {"\xe9\xad\x94\xe5\x8d\xa1 ok", "\xe9\xad\x94\xe5\x8d\xa1 ok"},
      {"cut \xe9\xad", "cut \\xE9\\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(EscapeForTerminal(c.in), c.out);
  }
}

TEST(LogText, ExcerptsCutBeforeAWholeCharacter) {
  const std::string name = Gb("魔法卡片");  // four double-byte characters
  EXPECT_EQ(Excerpt(name, 8), name);
  EXPECT_EQ(Excerpt(name, 5), Gb("魔法") + "...(4 more bytes)");
  EXPECT_EQ(Excerpt("abcdef", 3), "abc...(3 more bytes)");
  EXPECT_EQ(Excerpt(std::string(1 << 20, 'x'), 0), "...(1048576 more bytes)");
  const std::string fourByte = "a" + Gb("\xF0\x9F\x98\x80");  // a GB18030 four-byte character
  ASSERT_EQ(fourByte.size(), 5u);
  EXPECT_EQ(Excerpt(fourByte, 4), "a...(4 more bytes)");
}

}  // namespace
}  // namespace tallowby::text
