// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a secondary account's ExchangeBox and the text of its exchange restriction.

#include "boxes/secondary_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "gamedata/card_catalogue.h"
#include "text/encoding.h"

namespace tallowby::boxes {
namespace {

using text::Gb;

// A secondary account's answer as the service writes it (GBK after the client's conversion), with
// the ExchangeBox group tag at the length the reader's fixed offset expects.
std::string Answer(const std::string& exch, const std::string& cards) {
  std::string tag = R"(<cardGroup location="0" cur="2" max="10" exch=")" + exch + R"(">)";
  tag.resize(std::max<std::size_t>(tag.size(), 55), ' ');
  return R"(<QQHOME code="0" uin="20002" slotnu="10">)" "\n" + tag + cards + "</cardGroup>\n" +
         R"(<cardGroup location="1" cur="0" max="20">)" "\r\n</cardGroup></QQHOME>";
}

std::string Card(int slot, int id, int locktime = 0) {
  return R"(<card slot=")" + std::to_string(slot) + R"(" status="0" locktime=")" + std::to_string(locktime) +
         R"(" id=")" + std::to_string(id) + R"(" type="0" ></card>)";
}

TEST(SecondaryAnswer, ReadsTheRestrictionAndEveryCardInAnswerOrder) {
  const SecondaryAnswer read = ReadSecondaryAnswer(Answer("55,0,0,0", Card(3, 17, 99) + Card(0, 0) + Card(1, -1) + Card(7, 8)));
  EXPECT_EQ(read.exch, "55,0,0,0");
  const std::vector<SecondaryCard> expected = {{3, 17, 99}, {0, 0, 0}, {1, -1, 0}, {7, 8, 0}};
  EXPECT_EQ(read.cards, expected);
}

TEST(SecondaryAnswer, AnswersWithoutTheGroupOrCardsGiveNoCards) {
  for (const std::string& answer : {std::string(), std::string(R"(<QQHOME code="-1" message="no such account"/>)"),
                                    Answer("0,0,0,0", "")}) {
    EXPECT_TRUE(ReadSecondaryAnswer(answer).cards.empty()) << answer;
  }
  // A group that never closes is no group.
  EXPECT_TRUE(ReadSecondaryAnswer(Answer("0,0,0,0", Card(1, 5)).substr(0, 120)).cards.empty());
}

class RestrictionText : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_.SetTheme(55, {Gb("星座物语"), "0"});
    catalogue_.SetTheme(7, {Gb("花"), "0"});         // shorter than two characters
    catalogue_.SetTheme(9, {"A" + Gb("星座"), "0"});  // a cut at 4 bytes would split 座
  }
  gamedata::CardCatalogue catalogue_;
};

TEST_F(RestrictionText, ShortThemeNamesOfTheFirstTwoPlaces) {
  const struct {
    std::string exch;
    std::string expected;  // UTF-8
  } cases[] = {
      {"0,0,0,0", "无限制"},
      {"55,0,0,0", "星座"},
      {"55,7,0,0", "星座,花"},
      {"7,55,9,9", "花,星座"},  // the third and fourth places are never shown
      {"9,0,0,0", "A星"},
      {"0,55,0,0", ",星座"},   // theme 0 gives an empty part
      {"99,0,0,0", ""},        // so does a theme the catalogue does not know
      {"55,0,0,1", "星座"},
      {"0", "无限制"},         // missing places count as "0"
      {"55", "星座"},
      {"", "无限制"},
      {"00,0,0,0", ""},        // "00" is not "0": restricted, to theme 0
  };
  for (const auto& c : cases) EXPECT_EQ(ExchangeRestrictionText(c.exch, catalogue_), Gb(c.expected)) << c.exch;
}

}  // namespace
}  // namespace tallowby::boxes
