// SPDX-License-Identifier: GPL-3.0-or-later
// The stove answer and the friend probe read from fixture answers, with no service and no window.

#include "stoves/stove_answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "stoves/stove_answers.h"
#include "text/encoding.h"

namespace tallowby::stoves {
namespace {

using testing::Answer;
using testing::Empty;
using testing::kNow;
using testing::Own;
using testing::Steal;
using testing::Stole;

// Feeds hand-built answer texts to the stove readers and compares what they return, on two levels.
// ReadStoveAnswer gives the slot lines with their values as read, ReadStoves turns such lines into
// typed rows with theme, seconds left and ready flag, and ReadFriendSlotFree looks for a friend's
// card in slot 5. The tests share no state. Times are written relative to kNow, which Answer also
// puts in as the server time by default, so expected seconds follow from the lines alone.
TEST(StoveReader, ReadsEverySlotLineWithItsLineNumber) {
  const StoveAnswer read = ReadStoveAnswer(
      Answer({Own(1, kNow - 600, 2400, 6, 3), Empty(2), "<note/>", Stole(kNow - 3700, 3600, 18), Steal(kNow - 100, 7200, 19)}));
  ASSERT_EQ(read.serverTime, kNow);
  // The text has ten lines; without the three heading and two closing lines five remain. The note
  // is examined too but gives no slot, which is why the line numbers below jump from 2 to 4.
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

// A bad value does not cost the whole line: slotid, btime and id fall back to zero one by one,
// while times keeps its 9.
TEST(StoveReader, ValuesThatAreNoNumbersReadAsZero) {
  const std::string line = R"(<card slotid="x" stoveid="1" btime="" times="9" id="-" type="1" flag="0"></card>)";
  const StoveAnswer read = ReadStoveAnswer(Answer({line}));
  ASSERT_EQ(read.slotLines.size(), 1u);
  EXPECT_EQ(read.slotLines[0].slotId, "0");
  EXPECT_EQ(read.slotLines[0].btime, 0);
  EXPECT_EQ(read.slotLines[0].cardId, 0) << "an empty slot";
  EXPECT_EQ(read.slotLines[0].times, 9);
}

// Cards 6 and 18 of theme 2, 19 of theme 3, 7 of a theme id that is no number.
gamedata::CardCatalogue RowsCatalogue() {
  gamedata::CardCatalogue catalogue;
  catalogue.SetCard(6, {text::Gb("火龙"), "2", "20"});
  catalogue.SetCard(18, {text::Gb("水龙"), "2", "40"});
  catalogue.SetCard(19, {text::Gb("土龙"), "3", "40"});
  catalogue.SetCard(7, {text::Gb("怪龙"), "x", "40"});
  return catalogue;
}

TEST(StoveRows, OneRowPerSlotLineWithItsKindTimesAndTheme) {
  using Kind = gamedata::StoveRowKind;
  // Card 700 and the theme id "x" both give theme 0 without losing the row, its card id or its
  // times. The friend's card shows the added time: 3600 + 300 = 3900 seconds of duration, 3700
  // gone, 200 left.
  const gamedata::StovesState stoves = ReadStoves(
      Answer({Own(1, kNow - 600, 2400, 6, 3), Empty(2), "<note/>", Stole(kNow - 3700, 3600, 18),
              Steal(kNow - 100, 7200, 19), Own(3, kNow - 1, 600, 700), Own(4, kNow - 1, 600, 7)}),
      RowsCatalogue());
  EXPECT_EQ(stoves.serverTime, kNow);
  // line, slot, kind, opuin, card, theme, start, duration, seconds left, ready, collect sent, type
  const std::vector<gamedata::StoveRow> expected = {
      {1, 1, Kind::kOwn, "0", 6, 2, kNow - 600, 2400, 1800, false, false, "3"},
      {2, 2, Kind::kOwn, "", 0, 0, 0, 0, std::nullopt, false, false, "0"},
      {4, 5, Kind::kFriendInOwnStove, "20002", 18, 2, kNow - 3700, 3900, 200, false, false, "1"},
      {5, 5, Kind::kOwnInFriendStove, "30003", 19, 3, kNow - 100, 7200, 7100, false, false, "1"},
      {6, 3, Kind::kOwn, "0", 700, 0, kNow - 1, 600, 599, false, false, "1"},  // outside the catalogue
      {7, 4, Kind::kOwn, "0", 7, 0, kNow - 1, 600, 599, false, false, "1"},    // a theme id that is no number
  };
  EXPECT_EQ(stoves.rows, expected);
}

// Seconds left are start plus duration minus server time, with 300 more for a friend's card in the
// own stove. Ready needs a value below zero: a friend card begun 3900 seconds ago has 3600 + 300 -
// 3900 = 0 left and is not ready, one second later it has -1 and is.
TEST(StoveRows, SecondsLeftAndReadyFollowTheServerClock) {
  const struct {
    const char* what;
    std::string line;
    std::optional<std::int64_t> secondsLeft;
    bool ready;
  } cases[] = {
      {"own card just started", Own(1, kNow, 600, 6), 600, false},
      {"own card one second in", Own(1, kNow - 1, 600, 6), 599, false},
      {"own card exactly at its end", Own(1, kNow - 600, 600, 6), 0, false},
      {"own card one second over", Own(1, kNow - 601, 600, 6), -1, true},
      {"own card starting in the future", Own(1, kNow + 100, 600, 6), 700, false},
      {"a refine of no time, started now", Own(1, kNow, 0, 6), 0, false},
      {"friend card counting its extra five minutes", Stole(kNow - 3700, 3600, 18), 200, false},
      {"friend card exactly at its end", Stole(kNow - 3900, 3600, 18), 0, false},
      {"friend card ready", Stole(kNow - 3901, 3600, 18), -1, true},
      {"card in a friend's stove has no extra time", Steal(kNow - 7201, 7200, 19), -1, true},
      {"an empty slot has no time, however old", Own(1, kNow - 5000, 600, 0), std::nullopt, false},
  };
  for (const auto& c : cases) {
    const gamedata::StovesState stoves = ReadStoves(Answer({c.line}), RowsCatalogue());
    ASSERT_EQ(stoves.rows.size(), 1u) << c.what;
    EXPECT_EQ(stoves.rows[0].secondsLeft, c.secondsLeft) << c.what;
    EXPECT_EQ(stoves.rows[0].ready, c.ready) << c.what;
    EXPECT_FALSE(stoves.rows[0].collectSent) << c.what;
  }
}

// A missing time gives the same value as a default StovesState, while a valid answer with no slots
// keeps its server time, so the two outcomes can be told apart.
TEST(StoveRows, AnAnswerWithoutServerTimeHasNoRows) {
  EXPECT_EQ(ReadStoves(Answer({Own(1, kNow - 1, 600, 6)}, R"(now="1")"), RowsCatalogue()), gamedata::StovesState{});
  EXPECT_EQ(ReadStoves("", RowsCatalogue()), gamedata::StovesState{});
  const gamedata::StovesState none = ReadStoves(Answer({}), RowsCatalogue());
  EXPECT_EQ(none.serverTime, kNow);
  EXPECT_TRUE(none.rows.empty());
}

// The element decides, not the slot number alone: Empty(5) and Steal also carry slotid 5, yet
// leave the slot free, because the one is no friend's card and the other lies in somebody else's
// stove. An empty text counts as free as well.
TEST(FriendProbeReader, SlotFiveIsFreeUnlessAFriendsCardRefinesThere) {
  EXPECT_TRUE(ReadFriendSlotFree(Answer({Own(1, kNow, 60, 6), Empty(5)})));
  EXPECT_TRUE(ReadFriendSlotFree(""));
  EXPECT_TRUE(ReadFriendSlotFree(Answer({Steal(kNow, 60, 6)})));
  EXPECT_FALSE(ReadFriendSlotFree(Answer({Stole(kNow, 60, 6)})));
}

}  // namespace
}  // namespace tallowby::stoves
