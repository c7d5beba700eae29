// SPDX-License-Identifier: GPL-3.0-or-later
// The stove answer and the friend probe read from fixture answers, with no service and no window.

#include "stoves/stove_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stoves/stove_answers.h"

namespace tallowby::stoves {
namespace {

using testing::Answer;
using testing::Empty;
using testing::kNow;
using testing::Own;
using testing::Steal;
using testing::Stole;

TEST(StoveReader, ReadsEverySlotLineWithItsLineNumber) {
  const StoveAnswer read = ReadStoveAnswer(
      Answer({Own(1, kNow - 600, 2400, 6, 3), Empty(2), "<note/>", Stole(kNow - 3700, 3600, 18), Steal(kNow - 100, 7200, 19)}));
  ASSERT_EQ(read.serverTime, kNow);
  EXPECT_EQ(read.examinedLines, 5u);
  const std::vector<StoveSlot> expected = {
      {1, SlotElement::kCard, "1", kNow - 600, 2400, 6, "3", ""},
      {2, SlotElement::kCard, "2", 0, 0, 0, "0", ""},
      {4, SlotElement::kStole, "5", kNow - 3700, 3600, 18, "1", "20002"},
      {5, SlotElement::kSteal, "5", kNow - 100, 7200, 19, "1", "30003"},
  };
  EXPECT_EQ(read.slotLines, expected);
}

TEST(StoveReader, UnusableOrShortAnswersGiveNoSlots) {
  const struct {
    const char* what;
    std::string answer;
    bool hasTime;
  } cases[] = {
      {"no answer", "", false},
      {"no server time", Answer({Own(1, kNow, 60, 6)}, R"(now="1")"), false},
      {"server time never closed", "<QQHOME currtime=\"1700000000\n\n\n<card slotid=\"1\" id=\"6\" \n\n\n", false},
      {"no slot lines", Answer({}), true},
      {"cut after the heading", "<QQHOME currtime=\"1\">\nb\nc\n" + Own(1, kNow, 60, 6) + "\nd", true},
  };
  for (const auto& c : cases) {
    const StoveAnswer read = ReadStoveAnswer(c.answer);
    EXPECT_EQ(read.serverTime.has_value(), c.hasTime) << c.what;
    EXPECT_TRUE(read.slotLines.empty()) << c.what;
  }
}

TEST(StoveReader, ValuesThatAreNoNumbersReadAsZero) {
  const std::string line = R"(<card slotid="x" stoveid="1" btime="" times="9" id="-" type="1" flag="0"></card>)";
  const StoveAnswer read = ReadStoveAnswer(Answer({line}));
  ASSERT_EQ(read.slotLines.size(), 1u);
  EXPECT_EQ(read.slotLines[0].slotId, "0");
  EXPECT_EQ(read.slotLines[0].btime, 0);
  EXPECT_EQ(read.slotLines[0].cardId, 0) << "an empty slot";
  EXPECT_EQ(read.slotLines[0].times, 9);
}

TEST(FriendProbeReader, SlotFiveIsFreeUnlessAFriendsCardRefinesThere) {
  EXPECT_TRUE(ReadFriendSlotFree(Answer({Own(1, kNow, 60, 6), Empty(5)})));
  EXPECT_TRUE(ReadFriendSlotFree(""));
  EXPECT_TRUE(ReadFriendSlotFree(Answer({Steal(kNow, 60, 6)})));
  EXPECT_FALSE(ReadFriendSlotFree(Answer({Stole(kNow, 60, 6)})));
}

}  // namespace
}  // namespace tallowby::stoves
