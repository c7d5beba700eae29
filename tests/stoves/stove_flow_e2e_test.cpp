// SPDX-License-Identifier: GPL-3.0-or-later
// The stove list against the local game service: a card refined through the service shows in its
// slot and counts down with the service clock until it is ready, and a friend refining in the
// account's slot 5 shows on both sides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "stoves/stove_status.h"
#include "support/client_fixture.h"
#include "text/duration.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/game_request.h"

namespace tallowby::stoves {
namespace {

using ui::StoveColumn;

using text::Gb;

// Starts refines on the local game service and reads them back through the client's stove list and
// the friend probe. A test logs in, picks a recipe from the catalogue, puts its sources into the
// box through the test control, sends the refine request and moves the service clock. The login
// has to come first, since the catalogue comes from the service. The list shows the last answer
// read, so a refresh must follow a change on the service before cells are compared.
struct Recipe {
  // Stays 0 when FirstRecipe finds nothing; the tests check this before they use the rest.
  int target = 0;
  std::vector<std::string> sources;
  std::int64_t seconds = 0;
};

class StoveFlow : public e2e::ClientFixture {
 protected:
  // Non-fatal checks are used here because the fatal ones of GoogleTest need a function that
  // returns void, and this one returns the client.
  app::Client& LogIn(const std::string& qq) {
    // The cookies belong to the transport and not to one client, so a second login within a test
    // would otherwise begin with those of the first account.
    transport::ClearCookies();
    app::Client& client = NewClient();
    loginScript = TypeLogin(qq, "secret", e2e::kCode);
    EXPECT_TRUE(client.RunCreationSequence());
    EXPECT_EQ(client.State().session.qq, qq);
    return client;
  }

  // The first refinable card of the catalogue whose three sources the catalogue names.
  static Recipe FirstRecipe() {
    const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId; ++id) {
      const auto& recipe = catalogue.Recipe(id);
      const auto sources = text::Split(recipe.requiredIds, ",");
      // Three sources are needed because the request names three box slots. The name is required
      // of the target card, whose name the tests look for in the list.
      if (sources.size() == 3 && !catalogue.Card(id).name.empty()) {
        return {id, sources, text::ToInt64(recipe.refineSeconds)};
      }
    }
    return {};
  }

  // The recipe's sources into ExchangeBox slots 0 to 2, then the request that starts the refine,
  // with the body keys the client's refining sends (for a steal, the friend first).
  std::string StartRefine(const std::string& qq, const Recipe& recipe, const std::string& endpoint,
                          const std::string& friendQq = {}) {
    for (std::size_t k = 0; k < recipe.sources.size(); ++k) {
      EXPECT_TRUE(Control("/test/card", "qq=" + qq + "&box=0&slot=" + std::to_string(k) + "&id=" + recipe.sources[k]));
    }
    // An empty friendQq leaves the key out altogether, which makes this a refine in the account's
    // own stove.
    std::string body = friendQq.empty() ? "" : "opuin=" + friendQq + "&";
    // slot1 to slot3 hold the box positions filled by the loop above, 0 to 2, so the loop and this
    // text must change together.
    body += "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=" +
            gamedata::Catalogue().Card(recipe.target).themeId + "&targetid=" + std::to_string(recipe.target) +
            "&targettype=1&ver=1";
    return transport::GameRequest(endpoint, body);
  }

  // Counts from noon and not from the present service time: two calls with 60 still leave the
  // clock one minute past noon. The countdown checks rely on the refine having started at noon.
  void AdvanceClock(std::int64_t seconds) { server_->SetTime(NoonToday() + seconds); }
};

TEST_F(StoveFlow, RefinedCardCountsDownUntilItIsReady) {
  app::Client& client = LogIn("10001");
  const Recipe recipe = FirstRecipe();
  ASSERT_NE(recipe.target, 0);
  // The clock moves 60 seconds on below, and the card must still be refining then for a duration
  // to show.
  ASSERT_GT(recipe.seconds, 60);
  const auto& card = gamedata::Catalogue().Card(recipe.target);
  ASSERT_NE(StartRefine("10001", recipe, transport::endpoint::kStoveRefine).find("code=\"0\""), std::string::npos);

  ui::MainWindow& window = client.Window();
  const ui::ListView& list = window.stove.stoveList;
  client.Context().refresh.Stoves();
  ASSERT_EQ(list.RowCount(), 5) << "four own slots and the friends' slot";
  EXPECT_EQ(window.stove.stoveTimer.Interval(), 1000);
  EXPECT_EQ(list.Cell(0, StoveColumn::kSlot), "1");
  EXPECT_EQ(list.Cell(0, StoveColumn::kCardName), card.name);
  EXPECT_EQ(list.Cell(0, StoveColumn::kThemeName), gamedata::Catalogue().ThemeNameOf(card));
  EXPECT_EQ(list.Cell(0, StoveColumn::kThemeId), card.themeId);
  EXPECT_EQ(list.Cell(0, StoveColumn::kCardId), std::to_string(recipe.target));
  EXPECT_EQ(list.Cell(0, StoveColumn::kRemaining), "") << "started this very second: left for the timer's next tick";
  EXPECT_EQ(list.Cell(0, StoveColumn::kTime), std::to_string(recipe.seconds));
  EXPECT_EQ(list.Cell(0, StoveColumn::kOpuin), "0");
  EXPECT_EQ(list.Cell(0, StoveColumn::kType), "1");
  EXPECT_EQ(list.Cell(0, StoveColumn::kKind), StoveKindCode::kOwn);
  for (int row = 1; row < 5; ++row) {
    EXPECT_EQ(list.Cell(row, StoveColumn::kSlot), std::to_string(row + 1));
    EXPECT_EQ(list.Cell(row, StoveColumn::kCardName), Gb("空"));
    EXPECT_EQ(list.Cell(row, StoveColumn::kKind), "");
  }

  AdvanceClock(60);
  client.Context().refresh.Stoves();
  // For a recipe of 3600 seconds this would be 3540 seconds, shown as 00:59:00.
  EXPECT_EQ(list.Cell(0, StoveColumn::kRemaining), text::FormatDuration(recipe.seconds - 60, false));
  EXPECT_EQ(list.Cell(0, StoveColumn::kTime), std::to_string(recipe.seconds - 60));

  ASSERT_TRUE(Control("/test/stove/finish", "qq=10001&slot=1"));
  client.Context().refresh.Stoves();
  EXPECT_EQ(list.Cell(0, StoveColumn::kRemaining), Gb("请取卡"));
  // Zero would not be enough: a card exactly at its end shows an empty remaining time and is not
  // ready yet.
  EXPECT_LT(text::ToInt64(list.Cell(0, StoveColumn::kTime)), 0);
  // This reads the typed rows in the state and not the cells, so it checks that both views agree
  // on the finished card.
  const CurrentStoveRow ready = CurrentStoveRowFrom(client.Context().state.stoves, 0);
  EXPECT_EQ(ready.index, 0);
  EXPECT_EQ(ready.row.slot, 1);
  EXPECT_EQ(ready.row.opuin, "0");
  EXPECT_EQ(ready.row.kind, gamedata::StoveRowKind::kOwn);
  EXPECT_TRUE(ready.row.ready);
  EXPECT_EQ(ready.row.cardId, recipe.target);
}

TEST_F(StoveFlow, FriendsRefineInSlotFiveShowsOnBothSides) {
  LogIn("10001");  // registers the stove's owner
  const Recipe recipe = FirstRecipe();
  ASSERT_NE(recipe.target, 0);
  const std::string name = gamedata::Catalogue().Card(recipe.target).name;
  // Taken before the friend refines, so that the later kTaken can be put down to the friend's
  // card.
  EXPECT_EQ(ProbeFriendStove("10001"), FriendSlot::kFree);

  app::Client& thief = LogIn("20002");
  ASSERT_NE(StartRefine("20002", recipe, transport::endpoint::kStoveSteal, "10001").find("code=\"0\""),
            std::string::npos);
  AdvanceClock(60);
  // The card lies in the stove of 10001 although 20002 started it, so the probe finds the owner's
  // slot 5 taken and the friend's own slot 5 free.
  EXPECT_EQ(ProbeFriendStove("10001"), FriendSlot::kTaken);
  EXPECT_EQ(ProbeFriendStove("20002"), FriendSlot::kFree);

  thief.Context().refresh.Stoves();
  const ui::ListView& thiefList = thief.Window().stove.stoveList;
  ASSERT_EQ(thiefList.RowCount(), 6) << "own slots, own slot 5, and the card in the friend's stove";
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kIndex), "6");
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kSlot), "5");
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kCardName), name + Gb("(偷)"));
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kRemaining), text::FormatDuration(recipe.seconds - 60, false));
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kTime), std::to_string(recipe.seconds - 60));
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kOpuin), "10001");
  EXPECT_EQ(thiefList.Cell(5, StoveColumn::kKind), StoveKindCode::kOwnInFriendStove);

  app::Client& owner = LogIn("10001");
  owner.Context().refresh.Stoves();
  const ui::ListView& ownerList = owner.Window().stove.stoveList;
  ASSERT_EQ(ownerList.RowCount(), 5);
  // With a recipe of 3600 seconds the owner sees 3840 left at the moment the friend sees 3540.
  const std::int64_t ownerSeconds = recipe.seconds + 300 - 60;  // the owner keeps it five minutes later
  EXPECT_EQ(ownerList.Cell(4, StoveColumn::kCardName), name + Gb("(友)"));
  EXPECT_EQ(ownerList.Cell(4, StoveColumn::kRemaining), text::FormatDuration(ownerSeconds, false));
  EXPECT_EQ(ownerList.Cell(4, StoveColumn::kTime), std::to_string(ownerSeconds));
  const CurrentStoveRow kept = CurrentStoveRowFrom(owner.Context().state.stoves, 4);
  EXPECT_EQ(kept.index, 4);
  EXPECT_EQ(kept.row.slot, 5);
  EXPECT_EQ(kept.row.opuin, "20002");
  EXPECT_EQ(kept.row.kind, gamedata::StoveRowKind::kFriendInOwnStove);
  EXPECT_FALSE(kept.row.ready);
  EXPECT_EQ(kept.row.secondsLeft, ownerSeconds);
  EXPECT_EQ(kept.row.cardId, recipe.target);
}

}  // namespace
}  // namespace tallowby::stoves
