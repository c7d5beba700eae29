// SPDX-License-Identifier: GPL-3.0-or-later
// Refining and stealing: the sources found in the boxes, purchases and retries, the requests and
// the answers, against a tiny local service.

#include "stoves/refining.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/pending_events.h"
#include "stoves/recipe_list.h"
#include "text/encoding.h"
#include "support/stove_ops_fixture.h"

namespace tallowby::stoves {
namespace {

using testing::kShortRecipe;
using testing::kTarget;
namespace keys = settings::keys;

// Drives RefineCard, StealStove and FindSources and checks what they leave behind: recorded
// requests, log lines, purchases, stored orders and notices. A test fills exchangeBox_ and
// safeBox_, where the position is the slot number and 0 is an empty slot, sets the options, makes
// the call and then looks up requests by these endpoint names. The target card 50 belongs to theme
// 2 and needs cards 11, 12 and 13, in that order, so slot1 to slot3 of a request can be read
// straight off the box contents.
constexpr char kRefine[] = "card_stove_refine";
constexpr char kSteal[] = "card_stove_steal";
constexpr char kInfo[] = "card_user_infoget";
constexpr char kShow[] = "card_stove_refinedcard_show";

// GoogleTest builds a fresh fixture for each TEST_F, so boxes, options and logs do not carry over
// between tests. The cases looped over inside one test do share a fixture and must reset what they
// change.
class Refining : public testing::StoveOpsFixture {};

TEST_F(Refining, SendsTheSourcesInRecipeOrderThenRefreshes) {
  // Card 11 lies in both boxes. The exchange box copy at slot 2 must win, which gives slot1=2 with
  // slottype1=0; cards 12 and 13 follow at slots 3 and 0.
  exchangeBox_ = {13, 0, 11, 12, 0};
  safeBox_ = {11, 0};
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kStarted);
  EXPECT_EQ(Endpoints(), (std::vector<std::string>{kInfo, kRefine, kInfo, kShow}))
      << "box index, refine, then the profile and the stoves";
  // The box index and the profile are read from the same endpoint, so the endpoint list cannot
  // tell them apart. Only the body does: the profile request carries the extra "&r=".
  EXPECT_EQ(Requests()[0].body, "opuin=10001&field=1&code=");
  EXPECT_EQ(Requests()[2].body, "opuin=10001&field=1&code=&r=");
  EXPECT_EQ(RequestsTo(kRefine)[0].body,
            "slot1=2&slot2=3&slot3=0&slottype1=0&slottype2=0&slottype3=0&themeid=2&targetid=50&targettype=1&ver=1");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"[炼卡]你增加要练【火凤】卡片到炼炉！"});
  // The closing read of the stoves leaves the stove timer running at one tick a second.
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
}

TEST_F(Refining, ASourceOnlyInTheSafeBoxGoesWithItsSafeBoxSlot) {
  exchangeBox_ = {11, 12, 0};
  // Card 13 sits at safe box slot 1, so the request must carry slot3=1 together with slottype3=1.
  // With slottype3=0 the same number would point at exchange box slot 1, which holds card 12.
  safeBox_ = {0, 13};
  ASSERT_EQ(RefineCard(area_, kTarget), RefineOutcome::kStarted);
  EXPECT_EQ(RequestsTo(kRefine)[0].body,
            "slot1=0&slot2=1&slot3=1&slottype1=0&slottype2=0&slottype3=1&themeid=2&targetid=50&targettype=1&ver=1");
}

TEST_F(Refining, MissingCardsAreReportedInRecipeOrderWhenBuyingIsOff) {
  exchangeBox_ = {12, 0, 0};
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kNotStarted);
  // Only card 12 is present. The search goes on past the first missing card, so 11 and 13 each get
  // a line.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"你缺少【甲】卡片", "你缺少【丙】卡片"}));
  EXPECT_TRUE(RequestsTo(kRefine).empty());
  EXPECT_TRUE(purchases_.empty());
}

// Covers what follows a purchase. With automatic refining on, the retry needs the target at the
// head of the order and takes that head off, so "50|61|" becomes "61|". With it off, the retry
// happens whatever the order says and leaves it unchanged.
TEST_F(Refining, BoughtCardsAreRefinedWhenTheTargetHeadsTheOrder) {
  const struct {
    const char* what;
    bool autoRefine;
    std::string order;
    std::size_t refines;
    std::string orderAfter;
  } cases[] = {
      {"the target heads the order", true, "50|61|", 1, "61|"},
      {"another card heads the order", true, "61|50|", 0, "61|50|"},
      {"an empty order", true, "", 0, ""},
      {"refining not automatic: retried all the same", false, "50|", 1, "50|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Purchases land in this box, so it is laid out anew for each case; otherwise the second case
    // would find all three cards and buy nothing. The three free slots leave room for the two
    // purchases.
    exchangeBox_ = {12, 0, 0, 0};
    purchases_.clear();
    ClearRequests();
    Setting(keys::kAutoBuy, "1");
    Setting(keys::kAutoRefine, c.autoRefine ? "1" : "0");
    Setting(keys::kRefineOrder, c.order);
    // The outcome is kBoughtSources even when the retry sends the refine, so the result alone does
    // not tell whether a refine went out. The request count below does.
    EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kBoughtSources);
    // Each purchase is recorded as theme:card. Card 12 is already in the box and is not bought
    // again.
    EXPECT_EQ(purchases_, (std::vector<std::string>{"2:11", "2:13"}));
    EXPECT_EQ(RequestsTo(kRefine).size(), c.refines);
    EXPECT_EQ(Setting(keys::kRefineOrder), c.orderAfter);
  }
}

TEST_F(Refining, PurchasesThatNeverArriveStopAfterABoundedNumberOfRounds) {
  exchangeBox_ = {12, 13, 0};
  // The purchases are recorded but never reach the box, so each new search misses card 11 again.
  // Without a limit on the rounds the retry would go on forever.
  purchasesArrive_ = false;
  Setting(keys::kAutoBuy, "1");
  Setting(keys::kAutoRefine, "1");
  Setting(keys::kRefineOrder, "50|");
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kBoughtSources);
  // One card is missing, so each round makes exactly one purchase and the purchase count equals
  // the number of rounds.
  EXPECT_EQ(purchases_.size(), static_cast<std::size_t>(kMaxPurchaseRounds));
  EXPECT_TRUE(RequestsTo(kRefine).empty());
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back(), "[失败]买到的卡片没有出现在卡片箱里，已停止炼制【火凤】，请检查卡片箱后再试。");
  EXPECT_EQ(Setting(keys::kRefineOrder), "50|") << "the head stays for a later try";
  EXPECT_TRUE(context_.notices.Active(gamedata::NoticeCause::kRetryGaveUp));

  // A refine that goes through clears it.
  exchangeBox_ = {11, 12, 13};
  // Automatic buying is still on, but all three sources are now present, so the refine is sent
  // without another purchase round.
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kStarted);
  EXPECT_FALSE(context_.notices.Active(gamedata::NoticeCause::kRetryGaveUp));
}

TEST_F(Refining, NothingIsSentForAFullBoxOrARecipeOfFewerThanThreeCards) {
  // The default box holds all three sources, so it is this mark alone that stops the refine.
  context_.state.exchangeBoxFull = gamedata::BoxFull::kYes;
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kNotStarted);
  EXPECT_EQ(Endpoints(), std::vector<std::string>{kInfo}) << "only the box index is read";
  EXPECT_TRUE(LogLines().empty());

  context_.state.exchangeBoxFull = gamedata::BoxFull::kNo;
  EXPECT_EQ(RefineCard(area_, kShortRecipe), RefineOutcome::kNotStarted);
  // Comparing the whole log also shows that no missing-card line was written: the short recipe is
  // turned down before any source is reported.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"[失败]请检查你所要炼的卡片是否正确？"});
  EXPECT_TRUE(RequestsTo(kRefine).empty());
}

// A refresh of the boxes run in the events of the refine's own read of them: the sources are the
// slots of the read that finished last, which the box index list shows too.
TEST_F(Refining, SourcesAreTakenFromTheBoxReadShownLast) {
  const struct {
    const char* what;
    bool beforeTheRefinesReadIsAnswered;
    std::string slots;
    std::vector<int> rows;  // the ExchangeBox slots of 11, 12, 13: the index list's rows
  } cases[] = {
      {"the nested read comes first: the refine's own read finds the cards moved too", true,
       "slot1=4&slot2=3&slot3=2&", {4, 3, 2}},
      {"the refine's read was answered before the cards moved, and its fill comes last", false,
       "slot1=0&slot2=1&slot3=2&", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetExchangeBox({11, 12, 13, 0, 0});
    ClearRequests();
    // The delay keeps a read waiting for its answer long enough for pending events, and with them
    // the hook below, to run in the middle of it.
    SetDelay(kInfo, std::chrono::milliseconds(100));
    bool nested = false;
    runtime::SetPendingEventsHook([&] {
      // Picks the moment to move the cards. No request recorded yet means the refine's read is
      // still unanswered and will see the new layout; one recorded read means its answer already
      // holds the old layout.
      const bool now = c.beforeTheRefinesReadIsAnswered ? Requests().empty() : RequestsTo(kInfo).size() == 1;
      if (nested || !now) return;
      // Set before the nested read, because that read runs pending events too and would otherwise
      // enter this branch again.
      nested = true;
      SetExchangeBox({0, 0, 13, 12, 11});
      ASSERT_TRUE(context_.refresh.BoxIndex());
    });
    EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kStarted);
    // The hook refers to locals of this loop pass, so it is removed before the first ASSERT, which
    // could leave the test early and let the hook outlive them.
    runtime::SetPendingEventsHook({});
    ASSERT_TRUE(nested);
    ASSERT_EQ(RequestsTo(kRefine).size(), 1u);
    // Each expected prefix ends in "&", so the last slot is compared as a whole number and 2
    // cannot match 20.
    EXPECT_EQ(RequestsTo(kRefine)[0].body.substr(0, c.slots.size()), c.slots);

    // The box index list, which nothing after the search rebuilt, shows each card at its slot.
    const ui::ListView& index = window_.analysis.boxIndexList;
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      // The row is the slot and k counts through the recipe: in the first case k = 0 looks for
      // card 11 in row 4. A request built from one read and a list filled from another would
      // disagree here.
      EXPECT_EQ(index.Cell(c.rows[k], ui::BoxIndexColumn::kCardId), std::to_string(11 + k));
      EXPECT_EQ(index.Cell(c.rows[k], ui::BoxIndexColumn::kBox), "0");
    }
  }
}

// 自炼 on the recipe list: the card of the row chosen when the command runs.
TEST_F(Refining, TheRecipeMenuRefinesTheCardOfTheChosenRow) {
  ui::StovePage& page = window_.stove;
  page.recipeThemeChooser.AddItem(text::Gb("凤凰"), 2);
  page.recipeThemeChooser.SetCurrentIndex(0);
  ListRefinableCards(page.recipeThemeChooser, page.recipeList, catalogue_);
  ASSERT_EQ(page.recipeList.RowCount(), 2);
  ASSERT_EQ(page.recipeList.Cell(1, ui::RecipeColumn::kCardId), std::to_string(kShortRecipe));

  page.refineMenu.Choose(ui::RefineMenuItem::kRefine);
  EXPECT_EQ(messages_, std::vector<std::string>{"请从新选择所要炼的卡片|"}) << "no row chosen";
  EXPECT_TRUE(Requests().empty());

  // The right click chooses row 0, the target's row, since row 1 was shown above to be the short
  // recipe. The same menu command now has a card to work on.
  page.recipeList.RightClick(0);
  page.refineMenu.Choose(ui::RefineMenuItem::kRefine);
  ASSERT_EQ(RequestsTo(kRefine).size(), 1u);
  EXPECT_NE(RequestsTo(kRefine)[0].body.find("&targetid=50&"), std::string::npos);
}

TEST(SourceSearch, ExchangeBoxFirstThenSafeBoxNeverAnEmptySlot) {
  gamedata::BoxesState boxes;
  boxes.read = true;
  // Entries are pairs of slot and card id. Both 0 and -1 mark an empty slot.
  boxes.exchange = {{0, 13}, {1, -1}, {2, 11}, {3, 0}};
  boxes.safe = {{0, 11}, {1, 12}, {2, 0}};
  using Box = SourceBox;
  // The result has one entry per requested card, in the order asked. Card 11 is in both boxes and
  // is taken from exchange slot 2, while 12 exists only at safe slot 1. A card not found keeps a
  // default entry, so the positions still match the recipe.
  EXPECT_EQ(FindSources(boxes, {"11", "12", "13"}),
            (std::vector<SourceSlot>{{true, Box::kExchange, 2}, {true, Box::kSafe, 1}, {true, Box::kExchange, 0}}));
  // The empty marks are no cards, and a card is looked for by its id as the recipe writes it.
  EXPECT_EQ(FindSources(boxes, {"0", "-1", "011"}), std::vector<SourceSlot>(3));
  EXPECT_EQ(FindSources(gamedata::BoxesState{}, {"11"}), std::vector<SourceSlot>(1)) << "an unread box holds nothing";
}

class Stealing : public testing::StoveOpsFixture {};

// Two of the answers are nothing but spaces, 292 and 345 of them, so it is the length of the
// answer that tells these refusals apart. The same 345 answer is reported in two ways, depending
// on who started the steal.
TEST_F(Stealing, SendsTheFriendFirstAndClassifiesTheAnswer) {
  const std::string secondStove = "[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧！";
  const struct {
    const char* what;
    std::string answer;
    StartedBy startedBy;
    RefineOutcome result;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    bool refused;
  } cases[] = {
      {"outside the hours", std::string(292, ' '), StartedBy::kUser, RefineOutcome::kNotStarted, {"[失败]魔法学院允许的偷炉时间是每天早8点到晚22点，早8点再来吧"}, {}, true},
      {"accepted", testing::Done(), StartedBy::kUser, RefineOutcome::kStarted, {"[成功]你偷得好友【30003】的炉来炼制【火凤】卡片"}, {}, false},
      // The user who chose 偷炉 is told in a box; the stove timer must never stop on one.
      {"a second friend's stove, chosen by the user", std::string(345, ' '), StartedBy::kUser, RefineOutcome::kNotStarted, {}, {"[12:34:56]" + secondStove + "|"}, false},
      {"a second friend's stove, after a collect", std::string(345, ' '), StartedBy::kTimer, RefineOutcome::kNotStarted, {secondStove}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window_.info.activityLog.SetText("");
    messages_.clear();
    // Cleared by hand so that a notice raised by one case cannot pass for the result of the next.
    context_.notices.Clear(gamedata::NoticeCause::kStealRefused);
    ClearRequests();
    SetAnswer(kSteal, c.answer);
    Setting(keys::kStealOrder, "50|");
    EXPECT_EQ(StealStove(area_, kTarget, 30003, c.startedBy), c.result);
    ASSERT_EQ(RequestsTo(kSteal).size(), 1u);
    EXPECT_EQ(RequestsTo(kSteal)[0].body, "opuin=30003&slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0"
                                          "&themeid=2&targetid=50&targettype=1&ver=1");
    // The first stove request names the friend, not the user's own number. The steal relies on
    // that look at the friend's stoves before it sends anything.
    EXPECT_EQ(RequestsTo(kShow).at(0).body, "opuin=30003&code=&r=&ver=1") << "the friend is probed first";
    EXPECT_EQ(LogLines(), c.lines);
    EXPECT_EQ(messages_, c.boxes);
    EXPECT_EQ(context_.notices.Active(gamedata::NoticeCause::kStealRefused), c.refused);
    EXPECT_EQ(Setting(keys::kStealOrder), "50|") << "stealing itself leaves the order as it is";
  }
}

TEST_F(Stealing, AFriendsTakenSlotFiveStopsBeforeAnySearchOrPurchase) {
  // The friend's stoves already show a stolen one. The boxes are empty and buying is on, so a
  // search would lead straight to purchases; an empty purchase list therefore proves that the
  // check comes first.
  stoveLines_ = {stoves::testing::Stole(stoves::testing::kNow, 600, 18)};
  exchangeBox_ = {0, 0};
  Setting(keys::kAutoBuy, "1");
  EXPECT_EQ(StealStove(area_, kTarget, 30003), RefineOutcome::kNotStarted);
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧~"});
  EXPECT_TRUE(purchases_.empty());
  EXPECT_TRUE(RequestsTo(kSteal).empty());
  EXPECT_TRUE(context_.notices.Active(gamedata::NoticeCause::kStealRefused));
}

// The retry rules differ from refining in two places: an empty order lets the steal go ahead, and
// with automatic stealing off there is no retry at all, even when the target heads the order.
TEST_F(Stealing, BoughtCardsAreStolenAgainWhenTheOrderIsEmptyOrHeadedByTheTarget) {
  const struct {
    const char* what;
    bool autoSteal;
    std::string order;
    std::size_t steals;
    std::string orderAfter;
  } cases[] = {
      {"an empty order", true, "", 1, ""},
      {"the target heads the order", true, "50|61|", 1, "61|"},
      {"another card heads the order", true, "61|", 0, "61|"},
      {"stealing not automatic: no retry", false, "50|", 0, "50|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exchangeBox_ = {11, 0, 0};
    purchases_.clear();
    ClearRequests();
    Setting(keys::kAutoBuy, "1");
    Setting(keys::kAutoSteal, c.autoSteal ? "1" : "0");
    Setting(keys::kStealOrder, c.order);
    EXPECT_EQ(StealStove(area_, kTarget, 30003), RefineOutcome::kBoughtSources);
    EXPECT_EQ(purchases_.size(), 2u);
    EXPECT_EQ(RequestsTo(kSteal).size(), c.steals);
    // Only a retry that was sent takes the head off, as "50|61|" becomes "61|"; an order headed by
    // another card stays as it was.
    EXPECT_EQ(Setting(keys::kStealOrder), c.orderAfter);
  }
}

}  // namespace
}  // namespace tallowby::stoves
