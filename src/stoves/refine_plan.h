// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The refine planner: for a card the player wants, the whole recipe tree down to the cards the
// market sells for 10 coins, what of it the boxes and the stoves already hold, what must be bought,
// and the order of refines that the stove automation works through.
//
// The order is made for the automation as it runs: the start (开炉) fills the free own stoves from
// the head of the order, and from then on every collect of an own card refines the next head. The
// planner plays that through, stove by stove, so every refine in the order has its sources when
// its turn comes, the stoves stay busy where the tree allows it, and the plan's total time is the
// moment the target card comes out of its stove.
//
// A pure function of its inputs: no I/O, no events.

#include <cstdint>
#include <string>
#include <vector>

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::stoves {

// The account's own stove slots (1..4); slot 5 is the one friends refine in.
inline constexpr int kOwnStoves = 4;

// A tree of more nodes than this is refused rather than planned (a catalogue of three-card recipes
// gives 40 nodes for a card four refines deep).
inline constexpr int kMaxPlanNodes = 2000;

// What the account holds when the plan is made.
struct PlanHoldings {
  // Card ids, one entry per card; ids the catalogue does not know are ignored.
  std::vector<int> exchangeBox;
  std::vector<int> safeBox;
  // Slots of the ExchangeBox, where bought and collected cards land; 0 = unknown (not checked).
  int exchangeBoxSlots = 0;
  // An own card refining in an own stove.
  struct Refining {
    int slot = 0;  // 1..kOwnStoves
    int cardId = 0;
    std::int64_t secondsLeft = 0;  // 0 or less: ready to collect
  };
  std::vector<Refining> stoves;
  // The current market's cards (shown beside the purchases; any card priced 10 can be bought).
  std::vector<int> market;
};

// Where a card of the tree comes from.
enum class PlanSource {
  kRefine,  // refined in the plan
  kBox,     // taken from a box
  kStove,   // refining now; taken once collected
  kBuy,     // bought at the market for its price
};

// Why there is no plan.
enum class PlanError {
  kNone,
  kUnknownCard,  // an id outside the catalogue (or one it has no name for)
  kNotRefined,   // the target has no recipe (a card of the market is bought, not refined)
  kNoSource,     // a card that is neither sold nor has a recipe
  kBadRecipe,    // a recipe without three card ids
  kLoop,         // a recipe that needs, further down, the card it makes
  kTooLarge,     // more than kMaxPlanNodes cards
};

// One card of the tree, in pre-order (a card, then its sources' subtrees in recipe order).
struct PlanNode {
  int cardId = 0;
  int depth = 0;  // 0 = the target
  PlanSource source = PlanSource::kBuy;
  std::int64_t refineSeconds = 0;  // kRefine: the recipe's time
  bool operator==(const PlanNode&) const = default;
};

// A card to buy, with how many and what they cost together.
struct PlanPurchase {
  int cardId = 0;
  int count = 0;
  std::int64_t coins = 0;
  bool inMarket = false;  // offered by the current market
  bool operator==(const PlanPurchase&) const = default;
};

// One refine of the order as the automation runs it.
struct ScheduledRefine {
  int cardId = 0;
  int slot = 0;                // the own stove it refines in (the lowest free one)
  int triggeredBy = 0;         // the slot whose collect starts it; 0 = the start
  std::int64_t start = 0;      // seconds from the start
  std::int64_t end = 0;
  std::vector<int> bought;     // cards bought for it when it starts, by id
  bool operator==(const ScheduledRefine&) const = default;
};

struct RefinePlan {
  int target = 0;
  PlanError error = PlanError::kNone;
  int errorCard = 0;  // the card the error names

  std::vector<PlanNode> tree;
  std::vector<int> order;             // card ids in refining order: the RefineOrder to store
  std::vector<ScheduledRefine> schedule;  // the same refines with their stoves and times
  int startCount = 0;                 // refines the start launches at once (the first of `order`)
  std::vector<int> fromBoxes;         // cards of the boxes the tree uses, in tree order
  std::vector<int> fromStoves;        // cards refining now that the tree uses
  std::vector<PlanPurchase> purchases;  // in tree order of each card's first purchase
  std::int64_t coins = 0;
  std::int64_t totalSeconds = 0;      // until the target can be collected
  std::int64_t busySeconds = 0;       // stove time the plan's refines take, summed
  // Collects after which the next refine could not start yet (its sources still in a stove); the
  // stove stays empty until the next collect.
  int waits = 0;
  // The most cards the ExchangeBox holds while the plan runs, and whether that is more than it
  // has slots (only when the slots are known).
  int exchangeBoxPeak = 0;
  bool exchangeBoxOverflows = false;

  bool Ok() const { return error == PlanError::kNone; }
};

// Plans `target`. Each card of the boxes and each refining card serves one place of the tree
// only, the first in pre-order that needs it. A card of the tree comes from a box when one is
// left, else from a stove, else it is bought when its price is "10", else it is refined.
[[nodiscard]] RefinePlan PlanRefine(int target, const PlanHoldings& holdings, const gamedata::CardCatalogue& catalogue);

// One plan for a set of cards that must all be held at the end (a theme). Each target has one
// copy of its own: one the boxes hold (that card serves no other place of the tree), else one
// refining now, else one bought (price "10") after the last refine, else one refined. The
// sub-cards of all targets share the boxes and stoves: each held or refining card serves one place
// only across the whole set. One order and one schedule for all targets, replayed stove by stove
// the way the automation runs it (a refine takes any card of its id, so a held target may go into
// a refine while the copy the tree planned for that place comes later).
struct SetPlan {
  std::vector<int> targets;           // as asked for, each id once
  PlanError error = PlanError::kNone;
  int errorCard = 0;                  // the card the error names

  std::vector<PlanNode> tree;         // each target's tree (depth 0 = that target), one after another
  std::vector<int> held;              // targets the boxes hold already
  std::vector<int> inStoves;          // targets refining now
  std::vector<int> bought;            // targets bought after the last refine (none left in the boxes)
  std::vector<int> order;             // card ids in refining order: the RefineOrder to store
  std::vector<ScheduledRefine> schedule;
  int startCount = 0;
  std::vector<int> fromBoxes;         // held cards the sub-trees use
  std::vector<int> fromStoves;        // refining cards the sub-trees use
  std::vector<PlanPurchase> purchases;  // by first purchase: the refines' sources, then `bought`
  std::int64_t coins = 0;
  std::int64_t totalSeconds = 0;      // until every target is held
  std::int64_t busySeconds = 0;
  int waits = 0;
  int exchangeBoxPeak = 0;
  bool exchangeBoxOverflows = false;

  bool Ok() const { return error == PlanError::kNone; }
  // Every target is held already: nothing to refine, buy or wait for.
  bool Complete() const { return Ok() && !targets.empty() && held.size() == targets.size(); }
};

// Plans the set `targets` (duplicates count once). Refuses, naming the card, a target or sub-card
// that has neither a recipe nor the price "10" (kNoSource; for a target too), and the errors of
// PlanRefine.
[[nodiscard]] SetPlan PlanRefineSet(const std::vector<int>& targets, const PlanHoldings& holdings,
                                    const gamedata::CardCatalogue& catalogue);

// The order as RefineOrder stores it: "id|id|…|".
[[nodiscard]] std::string OrderText(const std::vector<int>& order);

// Whether the refine of `cardId` could start now: every source is in `boxCards` (each card used
// once) or priced "10". False for a card without a three-card recipe.
[[nodiscard]] bool SourcesAtHand(int cardId, const std::vector<int>& boxCards, const gamedata::CardCatalogue& catalogue);

}  // namespace tallowby::stoves
