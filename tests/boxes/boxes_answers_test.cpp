// The readers of the move, sale and draw answers, and the restriction text of a secondary account.

#include "boxes/boxes_answers.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tallowby::boxes {
namespace {

using Outcome = DrawAnswer::Outcome;
using text::Gb;

TEST(BoxesAnswers, AMoveIsRefusedOnlyByAnAnswerOfExactly155Bytes) {
  EXPECT_TRUE(IsMoveRefused(std::string(155, 'x')));
  for (std::size_t length : {0, 1, 154, 156, 400}) EXPECT_FALSE(IsMoveRefused(std::string(length, 'x'))) << length;
}

TEST(BoxesAnswers, TheSaleWordsAreTestedIndependentlyAndWithCase) {
  const struct {
    std::string answer;
    SaleAnswer expected;
  } cases[] = {
      {R"(<QQHOME code="0" money="510"/>)", {false, true}},
      {R"(<QQHOME code="-1" message="no card"/>)", {true, false}},
      {"message money", {true, true}},
      {"", {false, false}},
      {"MESSAGE MONEY", {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadSaleAnswer(c.answer), c.expected) << c.answer;
}

TEST(BoxesAnswers, DrawOutcomes) {
  const std::string drawn = R"(<QQHOME code="0" randchance="4"><card id="123" slot="3"/></QQHOME>)";
  const struct {
    std::string answer;
    DrawAnswer expected;
  } cases[] = {
      {drawn, {Outcome::kDrawn, 123}},
      {R"(<CARD ID="45" slot="0"/>)", {Outcome::kDrawn, 45}},  // the element's start ignores case
      {R"(<card id="45" SLOT="0"/>)", {Outcome::kNoCard, 0}},  // its end does not
      {R"(<card id="x" slot="0"/>)", {Outcome::kDrawn, 0}},
      {"", {Outcome::kNoCard, 0}},
      {R"(<QQHOME code="-1"/>)", {Outcome::kNoCard, 0}},
      {std::string(159, ' ') , {Outcome::kNoCard, 0}},
      {std::string(160, ' '), {Outcome::kRefused, 0}},
      // A long answer is a refusal even when it names a card.
      {drawn + std::string(160 - drawn.size(), ' '), {Outcome::kRefused, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDrawAnswer(c.answer), c.expected) << c.answer;
}

TEST(BoxesAnswers, RemainingDrawsComeFromTheCaptionAfterItsPrefix) {
  const struct {
    std::string caption;
    std::int64_t draws;
  } cases[] = {
      {Gb("抽卡数：5"), 5},
      {Gb("抽卡数：0"), 0},
      {Gb("抽卡数：12x"), 12},
      {Gb("抽卡数："), 0},
      {Gb("抽卡数：abc"), 0},
      {"", 0},
      {Gb("抽卡数：-1"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(RemainingDraws(c.caption), c.draws) << c.caption;
}

}  // namespace
}  // namespace tallowby::boxes
