// SPDX-License-Identifier: GPL-3.0-or-later
// The refine planner on a small catalogue: the tree with what comes from the boxes, the stoves and
// the market, the refusals, and the order replayed the way the stove automation works through it.

#include "stoves/refine_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/theme_progress.h"
#include "text/text.h"

namespace tallowby::stoves {
namespace {

using gamedata::CardCatalogue;
using S = PlanSource;

// Theme 1: cards 1-5 sold for 10; 6 and 7 (20) from three of them; 8 and 9 (40) from 6 or 7 and
// one more; 10 (100) from 8, 9 and 6. Then the broken ones: 20 and 21 need each other, 22 is
// neither sold nor refined and 23 needs it, 24 and 25 have recipes that are not three ids, 26 needs
// a card the catalogue does not name.
CardCatalogue SmallCatalogue() {
  CardCatalogue catalogue;
  catalogue.SetTheme(1, {"T1", "0"});
  catalogue.SetTheme(2, {"T2", "1"});
  const auto card = [&](int id, const char* price, const char* recipe = "", const char* seconds = "0") {
    catalogue.SetCard(id, {"C" + std::to_string(id), id < 20 ? "1" : "2", price});
    if (*recipe) catalogue.SetRecipe(id, {recipe, seconds});
  };
  for (int id = 1; id <= 5; ++id) card(id, "10");
  card(6, "20", "1,2,3", "100");
  card(7, "20", "3,4,5", "200");
  card(8, "40", "6,7,1", "300");
  card(9, "40", "7,2,5", "300");
  card(10, "100", "8,9,6", "600");
  card(20, "20", "21,1,2", "100");
  card(21, "20", "20,3,4", "100");
  card(22, "20");
  card(23, "40", "22,1,2", "100");
  card(24, "20", "1,2", "100");
  card(25, "20", "1,x,3", "100");
  card(26, "20", "1,2,599", "100");
  return catalogue;
}

const CardCatalogue& Catalogue() {
  static const CardCatalogue catalogue = SmallCatalogue();
  return catalogue;
}

std::int64_t PriceOf(int id) { return text::ToInt64(Catalogue().Card(id).price); }

// Replays a plan the way the automation runs it and reports the first thing that does not hold:
// the start fills free stoves, then stoves finish in time order (the lower slot first at equal
// times) and each collect starts at most the refine it triggered. Every refine must find its
// sources in the boxes at that moment, apart from cards priced 10, which it buys. A set's plan must
// end with every target in the boxes, after the targets it buys at the end.
template <class Plan>
std::string ReplayFault(const Plan& plan, const PlanHoldings& holdings) {
  constexpr bool kSet = std::is_same_v<Plan, SetPlan>;
  std::map<int, int> held;
  for (int id : holdings.exchangeBox) ++held[id];
  for (int id : holdings.safeBox) ++held[id];
  struct Busy {
    bool busy = false;
    std::int64_t end = 0;
    int card = 0;
  };
  std::map<int, Busy> slots;
  for (const auto& stove : holdings.stoves) slots[stove.slot] = {true, std::max<std::int64_t>(0, stove.secondsLeft), stove.cardId};
  std::vector<int> started;
  std::int64_t coins = 0;
  const auto start = [&](const ScheduledRefine& refine, std::int64_t now) -> std::string {
    if (refine.start != now) return "refine of " + std::to_string(refine.cardId) + " starts at the wrong time";
    if (slots[refine.slot].busy) return "slot " + std::to_string(refine.slot) + " is taken";
    std::map<int, int> needs;
    for (const std::string& id : text::Split(Catalogue().Recipe(refine.cardId).requiredIds, ",")) {
      ++needs[static_cast<int>(text::ToInt64(id))];
    }
    std::vector<int> bought;
    for (const auto& [id, count] : needs) {
      for (int missing = count - held[id]; missing > 0; --missing) {
        if (Catalogue().Card(id).price != "10") return "source " + std::to_string(id) + " of " + std::to_string(refine.cardId) + " is not there";
        bought.push_back(id);
        coins += PriceOf(id);
        ++held[id];
      }
      held[id] -= count;
    }
    if (bought != refine.bought) return "the purchases of " + std::to_string(refine.cardId) + " differ";
    slots[refine.slot] = {true, refine.end, refine.cardId};
    started.push_back(refine.cardId);
    return {};
  };

  std::size_t next = 0;
  for (; next < plan.schedule.size() && plan.schedule[next].triggeredBy == 0; ++next) {
    if (std::string fault = start(plan.schedule[next], 0); !fault.empty()) return fault;
  }
  if (static_cast<int>(next) != plan.startCount) return "the start count is wrong";
  std::int64_t targetOut = -1;
  while (true) {
    int slot = 0;
    for (const auto& [s, busy] : slots) {
      if (busy.busy && (slot == 0 || busy.end < slots[slot].end)) slot = s;
    }
    if (slot == 0) break;
    const std::int64_t now = slots[slot].end;
    slots[slot].busy = false;
    ++held[slots[slot].card];
    if constexpr (!kSet) {
      if (slots[slot].card == plan.target && next == plan.schedule.size()) targetOut = std::max(targetOut, now);
    }
    if (next < plan.schedule.size() && plan.schedule[next].triggeredBy == slot && plan.schedule[next].start == now) {
      if (std::string fault = start(plan.schedule[next], now); !fault.empty()) return fault;
      ++next;
    }
  }
  if (next != plan.schedule.size()) return "refines left that no collect starts";
  if (started != plan.order) return "the order is not the order the refines start in";
  if constexpr (kSet) {
    for (int id : plan.bought) {
      if (Catalogue().Card(id).price != "10") return "target " + std::to_string(id) + " is bought but not sold";
      ++held[id];
      coins += PriceOf(id);
    }
    for (int target : plan.targets) {
      if (held[target] < 1) return "target " + std::to_string(target) + " is not held at the end";
    }
    std::int64_t lastOut = 0;
    for (const ScheduledRefine& refine : plan.schedule) lastOut = std::max(lastOut, refine.end);
    for (const auto& stove : holdings.stoves) {
      if (std::count(plan.inStoves.begin(), plan.inStoves.end(), stove.cardId) > 0) {
        lastOut = std::max(lastOut, std::max<std::int64_t>(0, stove.secondsLeft));
      }
    }
    if (lastOut != plan.totalSeconds) return "the last card is not out at the plan's total time";
  } else {
    if (started.empty() || started.back() != plan.target) return "the target is not the last refine";
    if (targetOut != plan.totalSeconds) return "the target is not out at the plan's total time";
  }
  if (coins != plan.coins) return "the coins differ from the purchases";
  return {};
}

int Count(const std::vector<int>& ids, int id) { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

TEST(RefinePlan, TwoLevelTreeTakesWhatTheBoxesHoldAndBuysTheRest) {
  // Card 8 = 6 + 7 + 1, 6 = 1 + 2 + 3, 7 = 3 + 4 + 5; the boxes hold 1 and 3, the SafeBox 4.
  const PlanHoldings holdings{{1, 3}, {4}, 10, {}, {2, 5}};
  const RefinePlan plan = PlanRefine(8, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());

  EXPECT_EQ(plan.tree, (std::vector<PlanNode>{{8, 0, S::kRefine, 300},
                                              {6, 1, S::kRefine, 100},
                                              {1, 2, S::kBox, 0},
                                              {2, 2, S::kBuy, 0},
                                              {3, 2, S::kBox, 0},
                                              {7, 1, S::kRefine, 200},
                                              {3, 2, S::kBuy, 0},
                                              {4, 2, S::kBox, 0},
                                              {5, 2, S::kBuy, 0},
                                              {1, 1, S::kBuy, 0}}));
  EXPECT_EQ(plan.fromBoxes, (std::vector<int>{1, 3, 4}));

  // 7 lies on the longer way up, so it goes first; both start at once in two stoves; 8 waits for
  // the second of them.
  EXPECT_EQ(plan.order, (std::vector<int>{7, 6, 8}));
  EXPECT_EQ(OrderText(plan.order), "7|6|8|");
  EXPECT_EQ(plan.startCount, 2);
  EXPECT_EQ(plan.schedule[2], (ScheduledRefine{8, 1, 1, 200, 500, {1}}));
  EXPECT_EQ(plan.waits, 1) << "6 comes out first, while 7 still refines";
  EXPECT_EQ(plan.totalSeconds, 500);
  EXPECT_EQ(plan.busySeconds, 600);

  EXPECT_EQ(plan.purchases, (std::vector<PlanPurchase>{{5, 1, 10, true}, {2, 1, 10, true}, {3, 1, 10, false}, {1, 1, 10, false}}));
  EXPECT_EQ(plan.coins, 40);
  EXPECT_EQ(ReplayFault(plan, holdings), "");
}

TEST(RefinePlan, ACardOfTheBoxesServesOneBranchOnly) {
  // 10 = 8 + 9 + 6, and both 8 and 9 need a 7: the one 7 and the one 6 of the boxes go to the
  // first place that needs them; the second 7 and the second 6 are refined.
  const PlanHoldings holdings{{7}, {6}, 0, {}, {}};
  const RefinePlan plan = PlanRefine(10, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(plan.fromBoxes, (std::vector<int>{6, 7}));
  EXPECT_EQ(Count(plan.order, 7), 1);
  EXPECT_EQ(Count(plan.order, 6), 1);
  EXPECT_EQ(plan.order.size(), 5u);
  EXPECT_EQ(plan.order.back(), 10);
  EXPECT_EQ(ReplayFault(plan, holdings), "");
}

TEST(RefinePlan, AFullTreeKeepsFourStovesBusyAndTakesItsLongestChain) {
  const PlanHoldings holdings{};
  const RefinePlan plan = PlanRefine(10, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(plan.startCount, 4) << "the four refines from market cards start together";
  EXPECT_EQ(plan.order, (std::vector<int>{7, 7, 6, 6, 8, 9, 10}));
  EXPECT_EQ(plan.totalSeconds, 200 + 300 + 600) << "7, then 8 or 9, then 10";
  EXPECT_EQ(plan.coins, 10 * 15);
  EXPECT_EQ(ReplayFault(plan, holdings), "");
}

TEST(RefinePlan, ACardRefiningNowIsTakenWhenItComesOut) {
  // A 7 refines in stove 1 for 50 more seconds; stove 2 refines an unrelated 9. Card 8 needs the
  // 7: it starts when stove 1 is collected, in that stove, with 6 refined meanwhile in stove 3.
  const PlanHoldings holdings{{}, {}, 10, {{1, 7, 50}, {2, 9, 1000}}, {}};
  const RefinePlan plan = PlanRefine(8, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(plan.fromStoves, (std::vector<int>{7}));
  EXPECT_EQ(plan.order, (std::vector<int>{6, 8}));
  EXPECT_EQ(plan.startCount, 1);
  EXPECT_EQ(plan.schedule[0].slot, 3);
  EXPECT_EQ(plan.schedule[1], (ScheduledRefine{8, 1, 3, 100, 400, {1}}))
      << "7 is out of stove 1 at 50, 6 out of stove 3 only at 100; 8 takes the lowest free stove";
  EXPECT_EQ(plan.waits, 1);
  EXPECT_EQ(ReplayFault(plan, holdings), "");
}

TEST(RefinePlan, VariedHoldingsGiveOrdersTheAutomationCanRun) {
  const std::vector<PlanHoldings> cases = {
      {},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0, {}, {}},
      {{6, 6, 7}, {}, 0, {}, {}},
      {{8}, {9}, 0, {{4, 6, 10}}, {}},
      {{}, {}, 0, {{1, 7, 0}, {2, 7, 300}, {3, 6, 5}}, {}},
      {{3, 3, 3}, {5, 5}, 0, {{2, 1, 20}}, {}},
  };
  for (int target : {6, 8, 9, 10}) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const RefinePlan plan = PlanRefine(target, cases[c], Catalogue());
      ASSERT_TRUE(plan.Ok()) << "target " << target << ", case " << c;
      EXPECT_EQ(ReplayFault(plan, cases[c]), "") << "target " << target << ", case " << c;
      EXPECT_FALSE(plan.order.empty());
      EXPECT_EQ(plan.order.back(), target);
    }
  }
}

TEST(RefinePlan, TheExchangeBoxMustHoldWhatIsBoughtAndCollected) {
  PlanHoldings holdings{{1, 3}, {4}, 5, {}, {}};
  const RefinePlan roomy = PlanRefine(8, holdings, Catalogue());
  EXPECT_FALSE(roomy.exchangeBoxOverflows);
  // 1 and 3 lie there; 7 buys 5 before it takes 3 and 5 (and 4 from the SafeBox): three cards.
  EXPECT_EQ(roomy.exchangeBoxPeak, 3);
  holdings.exchangeBoxSlots = 2;
  const RefinePlan tight = PlanRefine(8, holdings, Catalogue());
  EXPECT_TRUE(tight.exchangeBoxOverflows);
}

TEST(RefinePlan, RefusesWhatCannotBePlanned) {
  struct Case {
    int target;
    PlanHoldings holdings;
    PlanError error;
    int card;
  };
  const std::vector<Case> cases = {
      {20, {}, PlanError::kLoop, 20},            // 20 needs 21, which needs 20
      {23, {}, PlanError::kNoSource, 22},        // 22 is neither sold nor refined
      {24, {}, PlanError::kBadRecipe, 24},       // two ids
      {25, {}, PlanError::kBadRecipe, 25},       // an id that is no number
      {26, {}, PlanError::kUnknownCard, 599},    // a source the catalogue does not name
      {601, {}, PlanError::kUnknownCard, 601},   // beyond the catalogue
      {0, {}, PlanError::kUnknownCard, 0},
      {1, {}, PlanError::kNotRefined, 1},        // sold, not refined
      {22, {}, PlanError::kNotRefined, 22},
  };
  for (const Case& c : cases) {
    const RefinePlan plan = PlanRefine(c.target, c.holdings, Catalogue());
    EXPECT_EQ(plan.error, c.error) << "target " << c.target;
    EXPECT_EQ(plan.errorCard, c.card) << "target " << c.target;
    EXPECT_TRUE(plan.order.empty() && plan.tree.empty() && plan.coins == 0) << "target " << c.target;
  }
  // The loop is broken by a 21 in the boxes: nothing below it is expanded.
  const RefinePlan broken = PlanRefine(20, {{21}, {}, 0, {}, {}}, Catalogue());
  EXPECT_TRUE(broken.Ok());
  EXPECT_EQ(broken.order, std::vector<int>{20});
}

TEST(RefinePlan, SourcesAtHandCountEachCardOnce) {
  EXPECT_TRUE(SourcesAtHand(6, {}, Catalogue())) << "1, 2 and 3 are sold";
  EXPECT_TRUE(SourcesAtHand(8, {6, 7}, Catalogue()));
  EXPECT_FALSE(SourcesAtHand(8, {6}, Catalogue())) << "7 is neither held nor sold";
  EXPECT_FALSE(SourcesAtHand(10, {8, 9}, Catalogue())) << "6 is needed and not held";
  EXPECT_FALSE(SourcesAtHand(1, {}, Catalogue())) << "no recipe";
  EXPECT_FALSE(SourcesAtHand(24, {1, 2}, Catalogue()));
}

// Theme 1 of the small catalogue: cards 1 to 10.
const std::vector<int> kTheme1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST(RefineSetPlan, SubCardsHeldOrRefiningServeOnePlaceAcrossTheWholeSet) {
  // 8 and 9 both need a 7; the one 7 of the boxes goes to 8, 9 gets a 7 refined.
  const PlanHoldings one7{{7}, {}, 0, {}, {}};
  const SetPlan shared = PlanRefineSet({8, 9}, one7, Catalogue());
  ASSERT_TRUE(shared.Ok());
  EXPECT_EQ(shared.fromBoxes, std::vector<int>{7});
  EXPECT_EQ(Count(shared.order, 7), 1);
  EXPECT_EQ(Count(shared.order, 8), 1);
  EXPECT_EQ(Count(shared.order, 9), 1);
  EXPECT_EQ(ReplayFault(shared, one7), "");

  // A target the boxes hold is kept: 6 is in the set and in the box, so 8's 6 is refined.
  const PlanHoldings one6{{6}, {}, 0, {}, {}};
  const SetPlan kept = PlanRefineSet({6, 8}, one6, Catalogue());
  ASSERT_TRUE(kept.Ok());
  EXPECT_EQ(kept.held, std::vector<int>{6});
  EXPECT_TRUE(kept.fromBoxes.empty());
  EXPECT_EQ(Count(kept.order, 6), 1);
  EXPECT_EQ(ReplayFault(kept, one6), "");

  // A target asked for twice is planned once.
  const SetPlan twice = PlanRefineSet({6, 6}, {}, Catalogue());
  EXPECT_EQ(twice.targets, std::vector<int>{6});
  EXPECT_EQ(twice.order, std::vector<int>{6});
}

TEST(RefineSetPlan, CardsInStovesAreCounted) {
  // A 6 refines in stove 1 (a target, kept once out); a 7 in stove 2 goes into 8.
  const PlanHoldings holdings{{}, {}, 0, {{1, 6, 50}, {2, 7, 80}}, {}};
  const SetPlan plan = PlanRefineSet({6, 8}, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(plan.inStoves, std::vector<int>{6});
  EXPECT_EQ(plan.fromStoves, std::vector<int>{7});
  EXPECT_EQ(plan.order, (std::vector<int>{6, 8})) << "one 6 for 8, none for the set's own 6, no 7";
  EXPECT_EQ(ReplayFault(plan, holdings), "");

  // Only the stove's card: nothing to refine, the set is out when the stove is.
  const PlanHoldings waiting{{}, {}, 0, {{3, 6, 70}}, {}};
  const SetPlan wait = PlanRefineSet({6}, waiting, Catalogue());
  EXPECT_TRUE(wait.order.empty());
  EXPECT_EQ(wait.totalSeconds, 70);
  EXPECT_FALSE(wait.Complete());
}

TEST(RefineSetPlan, AReplanUsesACardThatArrivedByADraw) {
  PlanHoldings holdings{{1, 2}, {}, 0, {}, {}};
  const SetPlan before = PlanRefineSet(kTheme1, holdings, Catalogue());
  ASSERT_TRUE(before.Ok());
  EXPECT_EQ(ReplayFault(before, holdings), "");
  holdings.exchangeBox.push_back(7);  // the draw's card
  const SetPlan after = PlanRefineSet(kTheme1, holdings, Catalogue());
  ASSERT_TRUE(after.Ok());
  EXPECT_EQ(ReplayFault(after, holdings), "");
  EXPECT_EQ(after.held, (std::vector<int>{1, 2, 7}));
  EXPECT_EQ(Count(after.order, 7), Count(before.order, 7) - 1);
  EXPECT_EQ(after.coins, before.coins - 30) << "7 is made of three cards priced 10";
  EXPECT_LE(after.totalSeconds, before.totalSeconds);
}

TEST(RefineSetPlan, AHeldMarketTargetTakenByARefineIsBoughtAgainAtTheEnd) {
  // 1 is in the box and in the set; 6 = 1 + 2 + 3 takes it (as the automation would), so the set
  // buys its 1 after the last refine.
  const PlanHoldings holdings{{1}, {}, 0, {}, {}};
  const SetPlan plan = PlanRefineSet({1, 6}, holdings, Catalogue());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(plan.held, std::vector<int>{1});
  EXPECT_EQ(plan.bought, std::vector<int>{1});
  EXPECT_EQ(plan.coins, 30);
  EXPECT_EQ(ReplayFault(plan, holdings), "");
}

TEST(RefineSetPlan, AWholeThemeReplaysForVariedHoldings) {
  const std::vector<PlanHoldings> cases = {
      {},
      {{1, 2, 3, 4, 5}, {}, 0, {}, {}},
      {{6, 6, 7}, {8}, 0, {}, {}},
      {{8}, {9}, 0, {{4, 6, 10}}, {}},
      {{}, {}, 0, {{1, 7, 0}, {2, 7, 300}, {3, 6, 5}, {4, 10, 900}}, {}},
      {{3, 3, 3}, {5, 5}, 0, {{2, 1, 20}}, {}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 0, {}, {}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const SetPlan plan = PlanRefineSet(kTheme1, cases[c], Catalogue());
    ASSERT_TRUE(plan.Ok()) << "case " << c;
    EXPECT_EQ(ReplayFault(plan, cases[c]), "") << "case " << c;
  }
}

TEST(RefineSetPlan, ACompleteSetNeedsNothing) {
  const PlanHoldings holdings{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 0, {}, {}};
  const SetPlan plan = PlanRefineSet(kTheme1, holdings, Catalogue());
  EXPECT_TRUE(plan.Complete());
  EXPECT_TRUE(plan.order.empty() && plan.bought.empty());
  EXPECT_EQ(plan.coins, 0);
  EXPECT_EQ(plan.totalSeconds, 0);
}

TEST(RefineSetPlan, RefusesNamingTheCard) {
  struct Case {
    std::vector<int> targets;
    PlanError error;
    int card;
  };
  const std::vector<Case> cases = {
      {{6, 22}, PlanError::kNoSource, 22},     // a target with neither recipe nor price 10
      {{6, 23}, PlanError::kNoSource, 22},     // a sub-card with neither
      {{6, 20}, PlanError::kLoop, 20},
      {{24, 6}, PlanError::kBadRecipe, 24},
      {{6, 599}, PlanError::kUnknownCard, 599},
  };
  for (const Case& c : cases) {
    const SetPlan plan = PlanRefineSet(c.targets, {}, Catalogue());
    EXPECT_EQ(plan.error, c.error) << c.card;
    EXPECT_EQ(plan.errorCard, c.card);
    EXPECT_TRUE(plan.order.empty() && plan.coins == 0);
  }
  // The card with no source is no refusal once the boxes hold it.
  EXPECT_TRUE(PlanRefineSet({6, 22}, {{22}, {}, 0, {}, {}}, Catalogue()).Ok());
}

TEST(ThemeProgress, CountsDistinctHeldCardsAndListsTheMissingOnes) {
  const std::vector<gamedata::ThemeProgress> themes = gamedata::ThemeProgressOf({1, 1, 2, 6, 24, 999}, Catalogue());
  ASSERT_EQ(themes.size(), 2u);
  EXPECT_EQ(themes[0].themeId, 1);
  EXPECT_EQ(themes[0].held, 3) << "two copies of card 1 count once";
  EXPECT_EQ(themes[0].total, 10);
  EXPECT_EQ(themes[0].missing, (std::vector<int>{3, 4, 5, 7, 8, 9, 10}));
  EXPECT_EQ(themes[1].themeId, 2);
  EXPECT_EQ(themes[1].held, 1);
  EXPECT_EQ(themes[1].total, 7);
  // Theme 2 first once it is the more complete.
  const auto reordered = gamedata::ThemeProgressOf({20, 21, 22, 23, 24}, Catalogue());
  EXPECT_EQ(reordered[0].themeId, 2);
}

}  // namespace
}  // namespace tallowby::stoves
