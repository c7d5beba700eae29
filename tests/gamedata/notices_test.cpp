// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/notices.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tallowby::gamedata {
namespace {

// Checks that a notice cause signals only when its state changes, and that its title, text and key
// exist for every value of the enum. The recorder writes both signals into a single list, "+" for
// raised and "-" for cleared, each with the cause's number, so a test can compare the order across
// the two signals as well as their count.
struct Recorder {
  explicit Recorder(Notices& notices) {
    // Both handlers capture this, so a Recorder must stay at its address while it is connected.
    connections += notices.raised.Connect([this](NoticeCause c) { events.push_back("+" + Name(c)); });
    connections += notices.cleared.Connect([this](NoticeCause c) { events.push_back("-" + Name(c)); });
  }
  static std::string Name(NoticeCause c) { return std::to_string(static_cast<int>(c)); }
  std::vector<std::string> events;
  runtime::Connections connections;
};

TEST(Notices, EachCauseIsRaisedOnceUntilItClearsAndCausesAreIndependent) {
  Notices notices;
  Recorder seen(notices);
  EXPECT_TRUE(notices.Raise(NoticeCause::kCollectRefused));
  EXPECT_FALSE(notices.Raise(NoticeCause::kCollectRefused)) << "the second refusal in a row says nothing";
  EXPECT_TRUE(notices.Raise(NoticeCause::kLoginExpired));
  EXPECT_FALSE(notices.Clear(NoticeCause::kStealRefused)) << "clearing what was not raised says nothing";
  notices.Set(NoticeCause::kCollectRefused, false);
  notices.Set(NoticeCause::kCollectRefused, false);
  EXPECT_TRUE(notices.Active(NoticeCause::kLoginExpired));
  EXPECT_FALSE(notices.Active(NoticeCause::kCollectRefused));
  notices.Set(NoticeCause::kCollectRefused, true);
  // Seven calls leave four events: the repeated raise, the clear of an inactive cause and the
  // second Set to false are silent. After "-2" the same cause may signal again.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"+2", "+0", "-2", "+2"}));
}

TEST(Notices, EveryCauseHasATitleAndAText) {
  for (std::size_t i = 0; i < kNoticeCauseCount; ++i) {
    const auto cause = static_cast<NoticeCause>(i);
    EXPECT_FALSE(Notices::Title(cause).empty()) << i;
    EXPECT_FALSE(Notices::Text(cause).empty()) << i;
  }
}

TEST(Notices, EachCauseHasItsOwnFixedKey) {
  // The keys are matched by position, so they must stand in enum order. The size check comes first
  // because the loop indexes this list up to kNoticeCauseCount.
  const std::vector<std::string_view> keys = {"loginExpired", "exchangeBoxFull", "collectRefused", "stealRefused",
                                              "retryGaveUp", "goalReached", "goalStopped"};
  ASSERT_EQ(keys.size(), kNoticeCauseCount);
  for (std::size_t i = 0; i < kNoticeCauseCount; ++i) EXPECT_EQ(Notices::Key(static_cast<NoticeCause>(i)), keys[i]);
}

}  // namespace
}  // namespace tallowby::gamedata
