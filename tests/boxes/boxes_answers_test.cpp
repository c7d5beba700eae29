// SPDX-License-Identifier: GPL-3.0-or-later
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

// Paid: "money" in an answer that says the sale was done. Not found: the service's message says
// so. Anything else (its busy text holds "message" too) is neither.
TEST(BoxesAnswers, ASaleIsPaidOnlyWhenTheServiceSaysSoAndNotFoundOnlyWhenItsMessageDoes) {
  const struct {
    std::string answer;
    SaleAnswer expected;
  } cases[] = {
      {R"(<QQHOME code="0" money="510"/>)", {false, true}},
      {Gb(R"(<QQHOME code="-1501" message="找不到相应的记录  "/>)"), {true, false}},
      {Gb(R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)"), {false, false}},
      {R"(<QQHOME code="-1" message="no card"/>)", {false, false}},
      {R"(<QQHOME code="0" money="510")", {false, false}},  // cut off
      {R"(<QQHOME code="0" MONEY="510"/>)", {false, false}},
      {"message money", {false, false}},
      {"", {false, false}},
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
      {R"(<QQHOME code="0"><CARD ID="45" slot="0"/></QQHOME>)", {Outcome::kDrawn, 45}},  // the element's start ignores case
      {R"(<QQHOME code="0"><card id="45" SLOT="0"/></QQHOME>)", {Outcome::kNoCard, 0}},  // its end does not
      {R"(<QQHOME code="0"><card id="x" slot="0"/></QQHOME>)", {Outcome::kDrawn, 0}},
      {R"(<QQHOME code="0" randchance="4"/>)", {Outcome::kNoCard, 0}},
      // Only an answer that says the draw was done is read for a card.
      {R"(<card id="45" slot="0"/>)", {Outcome::kFailed, 0}},
      {R"(<QQHOME code="0"><card id="45" slot="0"/>)", {Outcome::kFailed, 0}},  // cut off
      {"", {Outcome::kFailed, 0}},
      {R"(<QQHOME code="-1"/>)", {Outcome::kFailed, 0}},
      {std::string(159, ' ') , {Outcome::kFailed, 0}},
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
