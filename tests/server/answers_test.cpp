// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/answers.h"

#include <gtest/gtest.h>

#include <functional>

#include "client_readers.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

using answers::Measure;
using answers::MeasuredLength;

// Checks the service's answers in two ways: by byte length and by what the client readers get back
// out of them. Answers of fixed length must hit their number exactly, and the others must miss the
// special lengths, so that length alone can tell the two kinds apart. The later tests write
// profile, stove and market answers, convert them to GB18030 as the client would receive them, and
// compare the values read with those put in.
struct LengthCase {
  const char* name;
  std::function<std::string()> write;
  std::size_t length;
  Measure measure;
};

TEST(AnswerLengths, FixedLengthAnswersHaveTheirLengthInTheClientsEncoding) {
  const LengthCase cases[] = {
      {"box full", [] { return answers::BoxFull("您的换卡箱满了"); }, 147, Measure::kGb18030},
      {"steal busy", [] { return answers::StealBusy(); }, 345, Measure::kGb18030},
      {"steal closed", [] { return answers::StealClosed(); }, 292, Measure::kGb18030},
      {"market done", [] { return answers::MarketDone("交换成功"); }, 67, Measure::kGb18030},
      {"not in market", [] { return answers::NotInMarket(); }, 83, Measure::kGb18030},
      {"storage refused", [] { return answers::StorageRefused("目标位置不是空的"); }, 155, Measure::kRaw},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeasuredLength(c.write(), c.measure), c.length) << c.name;
  }
}

TEST(AnswerLengths, OtherAnswersAvoidEverySpecialLengthInBothEncodings) {
  // Walk the padding through every length near the special ones: no message length may land on one.
  for (int extra = 0; extra < 400; ++extra) {
    const std::string message(static_cast<std::size_t>(extra), 'x');
    // The last answer adds a character of 3 bytes in UTF-8 and 2 in GB18030, so its two lengths
    // differ: padding that avoids a special length in one encoding could still land on it in the
    // other.
    for (const std::string& answer :
         {answers::Plain(-1, message), answers::Plain(0, message, "<card id=\"1\"/>"), answers::SellRefused(message),
          answers::Plain(0, "炼" + message)}) {
      for (std::size_t special : answers::kSpecialLengths) {
        ASSERT_NE(answer.size(), special) << extra;
        ASSERT_NE(MeasuredLength(answer, Measure::kGb18030), special) << extra;
      }
    }
  }
}

// A success must stay below kDrawFailedMin, and a refusal must reach it even with a message of one
// letter.
TEST(AnswerLengths, DrawSuccessIsShortAndNamesTheCardDrawFailureIsLong) {
  const std::string done = answers::DrawDone(600, 9, 12345);
  EXPECT_LT(done.size(), answers::kDrawFailedMin);
  EXPECT_EQ(testing::ReadDrawnCard(done), 600);
  EXPECT_NE(done.find("<card id=\"600\" slot=\"9\""), std::string::npos);
  EXPECT_GE(answers::DrawRefused("x").size(), answers::kDrawFailedMin);
}

TEST(AnswerLengths, StorageSuccessIsNeverTheRefusalLength) {
  // Numbers of one to four digits are tried because extra digits could shift a success onto the
  // length that marks a refusal.
  for (int slot : {0, 9, 19, 99, 1000}) {
    for (int card : {1, 99, 600}) {
      EXPECT_NE(answers::StorageDone(kSafeBox, slot, slot, card).size(), answers::kStorageRefused);
    }
  }
}

TEST(AnswerLengths, LongMessagesAreNotCutButReturnedLonger) {
  // The three parts are 6 + 200 + 3 = 209 bytes, already past the target of 67, so there is no
  // room to pad and the answer has to exceed it.
  const std::string answer = answers::PadToLength("<a m=\"", std::string(200, 'y'), "\"/>", 67, Measure::kRaw);
  EXPECT_GT(answer.size(), 67U);
}

TEST(SellAnswers, SuccessSaysMoneyFailureSaysMessage) {
  const std::string done = answers::SellDone(1234, 10, 5);
  EXPECT_NE(done.find("money"), std::string::npos);
  EXPECT_EQ(done.find("message"), std::string::npos);
  const std::string refused = answers::SellRefused("找不到相应的记录");
  EXPECT_NE(refused.find("message"), std::string::npos);
  EXPECT_EQ(refused.find("money"), std::string::npos);
}

TEST(NoSessionAnswer, MatchesNoMarkerAndNoSpecialLength) {
  const std::string answer = answers::NoSession();
  for (const char* marker : {"QQHOME", "money", "<card id="}) EXPECT_EQ(answer.find(marker), std::string::npos);
  // ReadMarket starts at the first "data" in upper or lower case, so this search ignores case too.
  EXPECT_EQ(text::FindNoCase(answer, "data"), -1);
  EXPECT_GE(answer.size(), answers::kDrawFailedMin);
  for (std::size_t special : answers::kSpecialLengths) {
    EXPECT_NE(answer.size(), special);
    EXPECT_NE(MeasuredLength(answer, Measure::kGb18030), special);
  }
}

TEST(Nick, EveryNonAlphanumericCharacterBecomesAFourDigitReference) {
  EXPECT_EQ(answers::EncodeNick("中文ab"), "&#x4E2D;&#x6587;ab");
  EXPECT_EQ(answers::EncodeNick("a b\"c"), "a&#x0020;b&#x0022;c");
  // Such a character needs two UTF-16 units, which one reference of four digits cannot hold, so a
  // question mark (003F) stands in for it.
  EXPECT_EQ(answers::EncodeNick("\xF0\x9F\x98\x80"), "&#x003F;");  // outside the BMP
  EXPECT_EQ(testing::DecodeNick(answers::EncodeNick("魔卡新人0042")), "魔卡新人0042");
}

class ProfileAnswer : public ::testing::Test {
 protected:
  // Fills account_ with fixed values, the two box sizes and the cards by slot, and returns the
  // profile in GB18030, since the readers work on bytes in that encoding. A slot missing from a
  // map is an empty one and reads back as card 0.
  std::string Write(int slotnu, int coffernu, std::map<int, int> exchange, std::map<int, int> safe) {
    account_.qq = 123456;
    account_.nick = "测试ab";
    account_.money = 777;
    account_.exp = 55;
    account_.lv = 3;
    account_.randchance = 4;
    account_.slotnu = slotnu;
    account_.coffernu = coffernu;
    // The view points at account_, so the account must stay alive and unchanged until Profile has
    // run.
    answers::ProfileView view{&account_, std::move(exchange), std::move(safe), 1700000000};
    return text::Utf8ToGb18030(answers::Profile(view, Catalogue::Embedded()));
  }
  Account account_;
};

TEST_F(ProfileAnswer, ClientReadsEveryProfileValue) {
  const std::string gb = Write(10, 20, {{0, 5}}, {});
  EXPECT_EQ(testing::DecodeNick(testing::AttributeValue(gb, "nick")), "测试ab");
  EXPECT_EQ(testing::AttributeValue(gb, "lv"), "3");
  EXPECT_EQ(testing::AttributeValue(gb, "sex"), "1");
  EXPECT_EQ(testing::AttributeValue(gb, "money"), "777");
  EXPECT_EQ(testing::AttributeValue(gb, "exp"), "55");
  EXPECT_EQ(testing::AttributeValue(gb, "slotnu"), "10");
  EXPECT_EQ(testing::AttributeValue(gb, "coffernu"), "20");
  EXPECT_EQ(testing::AttributeValue(gb, "randchance"), "4");
  EXPECT_EQ(testing::ReadExch(gb), "0,0,0,0");
}

TEST_F(ProfileAnswer, AttributesComeInTheServicesOrder) {
  const std::string gb = Write(10, 20, {}, {});
  // Names are searched from the start of the text; the space in front of lv= keeps that search
  // from matching the end of giftlv=.
  const char* order[] = {"code=", "nick=", " lv=", "uin=", "sex=", "money=", "exp=", "regti=", "lastloginti=",
                         "slotnu=", "coffernu=", "randchance=", "lastrandti=", "missionid=", "missionstep=",
                         "missionflag=", "lastgetmoneyti=", "mood=", "curtime=", "giftlv=", "randinterval="};
  int last = 0;
  for (const char* name : order) {
    const int at = text::Find(gb, name);
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

struct GroupCase {
  int slotnu;
  int coffernu;
  std::map<int, int> exchange;
  std::map<int, int> safe;
};

// Sizes of one, two and three digits must not move the first card away from the fixed offsets in
// ReadBoxGroup. Slots 9 and 19 are the last places of boxes of 10 and 20.
TEST_F(ProfileAnswer, FixedOffsetsFindTheFirstCardOfEachGroupForAnyCounts) {
  const GroupCase cases[] = {
      {1, 1, {{0, 7}}, {{0, 8}}},
      {10, 20, {{0, 1}, {9, 600}}, {{0, 2}, {19, 3}}},
      {100, 200, {{0, 12}}, {{0, 13}}},
      {3, 5, {}, {}},
  };
  for (const auto& c : cases) {
    const std::string gb = Write(c.slotnu, c.coffernu, c.exchange, c.safe);
    const auto exchange = testing::ReadBoxGroup(gb, 0);
    const auto safe = testing::ReadBoxGroup(gb, 1);
    // A wrong count has to stop the test here, since the loops below index up to the expected
    // size.
    ASSERT_EQ(exchange.size(), static_cast<std::size_t>(c.slotnu));
    ASSERT_EQ(safe.size(), static_cast<std::size_t>(c.coffernu));
    for (int s = 0; s < c.slotnu; ++s) {
      EXPECT_EQ(exchange[s].slot, s);
      EXPECT_EQ(exchange[s].id, c.exchange.contains(s) ? c.exchange.at(s) : 0);
    }
    for (int s = 0; s < c.coffernu; ++s) {
      EXPECT_EQ(safe[s].slot, s);
      EXPECT_EQ(safe[s].id, c.safe.contains(s) ? c.safe.at(s) : 0);
    }
  }
}

TEST_F(ProfileAnswer, GroupTagsAreLongEnoughAndEndInCrLf) {
  const std::string gb = Write(1, 1, {}, {});
  const int g0 = text::Find(gb, "<cardGroup location=\"0\"");
  const int g1 = text::Find(gb, "<cardGroup location=\"1\"");
  // ReadBoxGroup skips 55 bytes from the start of this tag, so with at least 57 the skip ends
  // inside the tag and before the first card.
  EXPECT_GE(text::Find(gb, ">\r\n", g0) + 1 - g0, 57);
  // Here the skip is 44 bytes: a tag of 42 plus CR and LF ends exactly there, while a shorter one
  // would let the skip cut into the next line.
  EXPECT_GE(text::Find(gb, ">\r\n", g1) + 1 - g1, 42);
  // ReadExch takes the first match in the text, so an earlier one would be read in its place.
  EXPECT_GT(text::Find(gb, "exch"), g0);  // nothing named exch before the group
}

TEST(StoveAnswer, ClientReadsEveryKindOfSlotLine) {
  using answers::StoveLineKind;
  const std::vector<answers::StoveLine> lines = {
      {StoveLineKind::kOwn, 1, 16, 1699990000, 2400, 1, 0},
      {StoveLineKind::kOwn, 2, 0, 0, 0, 0, 0},
      {StoveLineKind::kFriendInMine, 5, 18, 1699980000, 7200, 1, 20002},
      {StoveLineKind::kMineInFriend, 5, 19, 1699970000, 7200, 1, 30003},
  };
  const std::string gb = text::Utf8ToGb18030(answers::Stove(10001, lines, 1700000000));
  EXPECT_EQ(testing::ReadCurrtime(gb), 1700000000);
  // A row holds the card id after btime and times, while a line holds it before them: 16 moves
  // from third to fifth place.
  const std::vector<testing::StoveRow> expected = {
      {"card", 1, 1699990000, 2400, 16, 1, 0},
      {"card", 2, 0, 0, 0, 0, 0},
      {"stole", 5, 1699980000, 7200, 18, 1, 20002},
      {"steal", 5, 1699970000, 7200, 19, 1, 30003},
  };
  EXPECT_EQ(testing::ReadStoveRows(gb), expected);
  // The stole line in slot 5 gives 0; the steal line with the same slot has another tag and does
  // not count.
  EXPECT_EQ(testing::ProbeFriendStove(gb), "0");
  // ReadCurrtime takes the first match, so the name may occur just once.
  EXPECT_EQ(text::Find(gb, "currtime", text::Find(gb, "currtime") + 1), -1);
}

TEST(StoveAnswer, NoSlotsStillFramesAnEmptyList) {
  const std::string gb = text::Utf8ToGb18030(answers::Stove(10001, {}, 5));
  EXPECT_TRUE(testing::ReadStoveRows(gb).empty());
  EXPECT_EQ(testing::ProbeFriendStove(gb), "1");
}

TEST(MarketAnswer, ClientSplitsCurrentAndNextAndReadsTheCountdown) {
  std::vector<int> current, next;
  for (int i = 0; i < 20; ++i) {
    // Current ids run 1, 11 to 191 and next ids 2, 12 to 192, so a card read into the wrong list
    // shows up.
    current.push_back(1 + i * 10);
    next.push_back(2 + i * 10);
  }
  const std::string text = answers::Market(current, next, 123, Catalogue::Embedded());
  const auto read = testing::ReadMarket(text::Utf8ToGb18030(text));
  EXPECT_EQ(read.current, current);
  EXPECT_EQ(read.next, next);
  EXPECT_EQ(read.countdown, 123);
  // ReadMarket splits the lists at the first such mark and reads the first time it finds, so
  // neither may come twice.
  const int split = text::Find(text, "],[");
  EXPECT_EQ(text::Find(text, "],[", split + 1), -1);
  EXPECT_EQ(text::Find(text, "\"time\":", text::Find(text, "\"time\":") + 1), -1);
}

}  // namespace
}  // namespace tallowby::server
