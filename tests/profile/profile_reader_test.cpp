// SPDX-License-Identifier: GPL-3.0-or-later
// The profile and box index answers read from fixture answers, with no service and no window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/profile_answer.h"
#include "profile/profile_answers.h"
#include "text/encoding.h"

namespace tallowby::gamedata {
namespace {

using testing::ProfileCard;
using text::Gb;

// Checks how the two readers turn an answer's text into values: ReadProfileAnswer gives the
// profile and both boxes, ReadBoxIndexAnswer the boxes alone. The fixtures are built as UTF-8 and
// converted to GB18030 first, the encoding the readers are given. Slots come back in answer order,
// with ids 0 and -1 kept as they were sent.
TEST(ProfileReader, ReadsTheValuesAndBothBoxesInAnswerOrder) {
  const std::string answer = text::Utf8ToGb18030(
      testing::ProfileAnswer(ProfileCard(0, 5) + ProfileCard(1, 0) + ProfileCard(2, -1), ProfileCard(7, 600), 12));
  const ProfileAnswer read = ReadProfileAnswer(answer);
  ASSERT_TRUE(read.hasRoot);
  EXPECT_EQ(read.profile, (UserProfile{Gb("中文ab"), 7, "1", 1234, 30000, 12, 20, 5}));
  EXPECT_EQ(read.exchangeBox, (std::vector<BoxCard>{{0, 5}, {1, 0}, {2, -1}}));
  EXPECT_EQ(read.safeBox, (std::vector<BoxCard>{{7, 600}}));
}

TEST(ProfileReader, AnAnswerWithoutTheRootIsNotRead) {
  // The last case has attributes like a profile's, but its tag is one letter short of the root's
  // name.
  for (const std::string& answer : {std::string(), std::string("<html>login expired</html>"),
                                   std::string(R"(<QQHOM nick="x" lv="3" >)")}) {
    EXPECT_EQ(ReadProfileAnswer(answer), ProfileAnswer{}) << answer;
  }
}

TEST(ProfileReader, AGroupWithoutItsClosingTagHoldsNoCards) {
  std::string answer = text::Utf8ToGb18030(testing::ProfileAnswer(ProfileCard(0, 5), ProfileCard(1, 9)));
  // rfind hits the second group's closing tag, so the cut leaves the exchange group whole and the
  // safe group open.
  answer.erase(answer.rfind("</cardGroup>"));
  const ProfileAnswer read = ReadProfileAnswer(answer);
  EXPECT_EQ(read.exchangeBox, (std::vector<BoxCard>{{0, 5}}));
  EXPECT_TRUE(read.safeBox.empty());
}

TEST(BoxIndexReader, ReadsBothBoxesBySlotElements) {
  const std::string answer =
      text::Utf8ToGb18030(testing::ProfileAnswer(ProfileCard(3, 5) + ProfileCard(4, 0), ProfileCard(0, 5)));
  // Card 5 lies in both boxes and has to be reported in each.
  EXPECT_EQ(ReadBoxIndexAnswer(answer), (BoxIndexAnswer{{{3, 5}, {4, 0}}, {{0, 5}}}));
  EXPECT_EQ(ReadBoxIndexAnswer(""), BoxIndexAnswer{});
}

}  // namespace
}  // namespace tallowby::gamedata
