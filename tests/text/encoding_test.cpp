#include "text/encoding.h"

#include <gtest/gtest.h>

namespace tallowby::text {
namespace {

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
  EXPECT_EQ(Utf8ToGb18030("a\xFF" "b"), "a?b");
  EXPECT_EQ(Utf8ToGb18030("ab\xE4\xB8"), "ab??");  // truncated sequence at the end
  EXPECT_EQ(Gb18030ToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8ToGb18030(""), "");
}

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
  EXPECT_EQ(Utf16ToGbk(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace tallowby::text
