// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/refine_plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

#include "gamedata/card_catalogue.h"
#include "text/text.h"

namespace tallowby::stoves {
namespace {

using gamedata::CardCatalogue;

constexpr std::string_view kSoldPrice = "10";
constexpr std::size_t kRecipeSize = 3;

bool Known(const CardCatalogue& catalogue, int id) {
  return id >= 1 && id <= CardCatalogue::kMaxCardId && !catalogue.Card(id).name.empty();
}

bool Sold(const CardCatalogue& catalogue, int id) { return catalogue.Card(id).price == kSoldPrice; }

bool AllDigits(std::string_view piece) {
  return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The three source ids of a card's recipe; none when the card has no recipe, nullopt when the
// recipe is not three ids.
std::optional<std::vector<int>> RecipeOf(const CardCatalogue& catalogue, int id) {
  const std::string& required = catalogue.Recipe(id).requiredIds;
  std::vector<int> ids;
  if (text::Trim(required).empty()) return ids;
  for (const std::string& piece : text::Split(required, ",")) {
    const std::string trimmed = text::Trim(piece);
    // Longer than any id: keeps ToInt64 from saturating into a valid-looking number.
    if (!AllDigits(trimmed) || trimmed.size() > 6) return std::nullopt;
    ids.push_back(static_cast<int>(text::ToInt64(trimmed)));
  }
  if (ids.size() != kRecipeSize) return std::nullopt;
  return ids;
}

std::int64_t RefineSeconds(const CardCatalogue& catalogue, int id) {
  return std::max<std::int64_t>(0, text::ToInt64(catalogue.Recipe(id).refineSeconds));
}

std::int64_t Price(const CardCatalogue& catalogue, int id) { return text::ToInt64(catalogue.Card(id).price); }

// Builds the tree in pre-order, handing out box and stove cards as it goes.
template <class Plan>
class TreeBuilder {
 public:
  TreeBuilder(const CardCatalogue& catalogue, const PlanHoldings& holdings, Plan& plan)
      : catalogue_(catalogue), plan_(plan) {
    for (const auto* box : {&holdings.exchangeBox, &holdings.safeBox}) {
      for (int id : *box) ++boxLeft_[id];
    }
    for (const PlanHoldings::Refining& stove : holdings.stoves) {
      if (stove.slot >= 1 && stove.slot <= kOwnStoves) ++stoveLeft_[stove.cardId];
    }
  }

  bool Build(int target) {
    if (!Known(catalogue_, target)) return Fail(PlanError::kUnknownCard, target);
    const std::optional<std::vector<int>> recipe = RecipeOf(catalogue_, target);
    if (!recipe) return Fail(PlanError::kBadRecipe, target);
    if (recipe->empty()) return Fail(PlanError::kNotRefined, target);
    return Refine(target, 0);
  }

  // The targets of a set: held ones are kept first, then those refining now, so no sub-tree takes
  // a card the set must end up with; then each remaining target is bought or refined, in order.
  bool BuildSet(const std::vector<int>& targets) {
    enum class From { kOpen, kBox, kStove };
    std::vector<From> from(targets.size(), From::kOpen);
    for (int target : targets) {
      if (!Known(catalogue_, target)) return Fail(PlanError::kUnknownCard, target);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (Take(boxLeft_, targets[i])) from[i] = From::kBox;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (from[i] == From::kOpen && Take(stoveLeft_, targets[i])) from[i] = From::kStove;
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const int target = targets[i];
      if (from[i] == From::kBox) {
        plan_.held.push_back(target);
        if (!Add(target, 0, PlanSource::kBox)) return false;
        continue;
      }
      if (from[i] == From::kStove) {
        plan_.inStoves.push_back(target);
        if (!Add(target, 0, PlanSource::kStove)) return false;
        continue;
      }
      if (Sold(catalogue_, target)) {
        if (!Add(target, 0, PlanSource::kBuy)) return false;
        continue;
      }
      const std::optional<std::vector<int>> recipe = RecipeOf(catalogue_, target);
      if (!recipe) return Fail(PlanError::kBadRecipe, target);
      if (recipe->empty()) return Fail(PlanError::kNoSource, target);
      if (!Refine(target, 0)) return false;
    }
    return true;
  }

 private:
  bool Fail(PlanError error, int card) {
    plan_.error = error;
    plan_.errorCard = card;
    return false;
  }

  bool Take(std::map<int, int>& left, int id) {
    const auto it = left.find(id);
    if (it == left.end() || it->second == 0) return false;
    --it->second;
    return true;
  }

  bool Add(int id, int depth, PlanSource source) {
    if (static_cast<int>(plan_.tree.size()) >= kMaxPlanNodes) return Fail(PlanError::kTooLarge, id);
    plan_.tree.push_back({id, depth, source, source == PlanSource::kRefine ? RefineSeconds(catalogue_, id) : 0});
    return true;
  }

  bool Need(int id, int depth) {
    if (!Known(catalogue_, id)) return Fail(PlanError::kUnknownCard, id);
    if (Take(boxLeft_, id)) {
      plan_.fromBoxes.push_back(id);
      return Add(id, depth, PlanSource::kBox);
    }
    // A card the market sells is bought rather than waited for: the refine that needs it buys
    // it when it starts, whether or not one is still refining.
    if (Sold(catalogue_, id)) return Add(id, depth, PlanSource::kBuy);
    if (Take(stoveLeft_, id)) {
      plan_.fromStoves.push_back(id);
      return Add(id, depth, PlanSource::kStove);
    }
    const std::optional<std::vector<int>> recipe = RecipeOf(catalogue_, id);
    if (!recipe) return Fail(PlanError::kBadRecipe, id);
    if (recipe->empty()) return Fail(PlanError::kNoSource, id);
    return Refine(id, depth);
  }

  bool Refine(int id, int depth) {
    if (std::find(path_.begin(), path_.end(), id) != path_.end()) return Fail(PlanError::kLoop, id);
    if (!Add(id, depth, PlanSource::kRefine)) return false;
    path_.push_back(id);
    const std::vector<int> sources = RecipeOf(catalogue_, id).value_or(std::vector<int>{});
    for (int source : sources) {
      if (!Need(source, depth + 1)) return false;
    }
    path_.pop_back();
    return true;
  }

  const CardCatalogue& catalogue_;
  Plan& plan_;
  std::map<int, int> boxLeft_;
  std::map<int, int> stoveLeft_;
  std::vector<int> path_;  // the refines from the target down to the card being expanded
};

// A refine of the tree waiting for its turn.
struct Task {
  int cardId = 0;
  std::vector<int> sources;
  std::int64_t seconds = 0;
  std::int64_t tail = 0;  // its time plus the times of the refines above it up to the target
  bool kept = false;      // a target of the plan
};

template <class Plan>
std::vector<Task> TasksOf(const Plan& plan, const CardCatalogue& catalogue) {
  std::vector<Task> tasks;
  std::vector<std::int64_t> tailAtDepth;
  for (const PlanNode& node : plan.tree) {
    if (node.source != PlanSource::kRefine) continue;
    tailAtDepth.resize(static_cast<std::size_t>(node.depth) + 1);
    const std::int64_t above = node.depth == 0 ? 0 : tailAtDepth[static_cast<std::size_t>(node.depth) - 1];
    tailAtDepth[static_cast<std::size_t>(node.depth)] = above + node.refineSeconds;
    tasks.push_back({node.cardId, RecipeOf(catalogue, node.cardId).value_or(std::vector<int>{}), node.refineSeconds,
                     above + node.refineSeconds, node.depth == 0});
  }
  return tasks;
}

// Plays the automation through: the start fills the free stoves, every collect refines the next
// card whose sources are there, missing cards priced 10 are bought when their refine starts.
// Like the automation, a refine takes any card of its id from the boxes, also one a set keeps: the
// tree already gave the set one copy more of that id (refined, or bought at the end).
template <class Plan>
class Simulation {
 public:
  Simulation(const CardCatalogue& catalogue, const PlanHoldings& holdings, Plan& plan,
             const std::vector<int>& inStoves = {})
      : catalogue_(catalogue), plan_(plan), tasks_(TasksOf(plan, catalogue)), exchangeSlots_(holdings.exchangeBoxSlots) {
    for (int id : holdings.exchangeBox) ++exchange_[id];
    for (int id : holdings.safeBox) ++safe_[id];
    exchangeCount_ = static_cast<int>(holdings.exchangeBox.size());
    plan_.exchangeBoxPeak = exchangeCount_;
    std::map<int, int> keepFromStove;
    for (int id : inStoves) ++keepFromStove[id];
    for (const PlanHoldings::Refining& stove : holdings.stoves) {
      if (stove.slot < 1 || stove.slot > kOwnStoves || slots_[Index(stove.slot)].busy) continue;
      const bool keep = keepFromStove[stove.cardId] > 0;
      if (keep) --keepFromStove[stove.cardId];
      slots_[Index(stove.slot)] = {true, std::max<std::int64_t>(0, stove.secondsLeft), stove.cardId, keep};
    }
    pending_.resize(tasks_.size());
    for (std::size_t i = 0; i < tasks_.size(); ++i) pending_[i] = i;
  }

  void Run() {
    while (!pending_.empty() && FreeSlot() && StartNext(0, 0)) ++plan_.startCount;
    while (true) {
      const std::optional<int> slot = NextToFinish();
      if (!slot) break;
      const std::int64_t now = slots_[Index(*slot)].end;
      Collect(*slot);
      if (pending_.empty()) continue;
      if (!StartNext(now, *slot)) ++plan_.waits;
    }
    plan_.exchangeBoxOverflows = exchangeSlots_ > 0 && plan_.exchangeBoxPeak > exchangeSlots_;
  }

 private:
  struct Slot {
    bool busy = false;
    std::int64_t end = 0;
    int cardId = 0;
    bool keep = false;  // a target of the set: kept once collected
  };

  static std::size_t Index(int slot) { return static_cast<std::size_t>(slot - 1); }

  std::optional<int> FreeSlot() const {
    for (int slot = 1; slot <= kOwnStoves; ++slot) {
      if (!slots_[Index(slot)].busy) return slot;
    }
    return std::nullopt;
  }

  // The busy stove that finishes first; of two finishing together, the lower slot, which the
  // stove timer reaches first.
  std::optional<int> NextToFinish() const {
    std::optional<int> next;
    for (int slot = 1; slot <= kOwnStoves; ++slot) {
      const Slot& s = slots_[Index(slot)];
      if (s.busy && (!next || s.end < slots_[Index(*next)].end)) next = slot;
    }
    return next;
  }

  int Held(int id) const {
    const auto e = exchange_.find(id);
    const auto s = safe_.find(id);
    return (e == exchange_.end() ? 0 : e->second) + (s == safe_.end() ? 0 : s->second);
  }

  std::map<int, int> Needs(const Task& task) const {
    std::map<int, int> needs;
    for (int id : task.sources) ++needs[id];
    return needs;
  }

  bool Ready(const Task& task) const {
    for (const auto& [id, count] : Needs(task)) {
      if (Held(id) < count && !Sold(catalogue_, id)) return false;
    }
    return true;
  }

  void NoteExchangeCount() { plan_.exchangeBoxPeak = std::max(plan_.exchangeBoxPeak, exchangeCount_); }

  // Refining takes a source from the ExchangeBox before the SafeBox.
  void Use(int id) {
    if (exchange_[id] > 0) {
      --exchange_[id];
      --exchangeCount_;
    } else {
      --safe_[id];
    }
  }

  bool StartNext(std::int64_t now, int trigger) {
    const std::optional<int> slot = FreeSlot();
    if (!slot) return false;
    // The ready refine with the longest way up to the target goes first; of equals, the one
    // earlier in the tree.
    std::optional<std::size_t> best;
    for (std::size_t p = 0; p < pending_.size(); ++p) {
      const Task& task = tasks_[pending_[p]];
      if (!Ready(task)) continue;
      if (!best || task.tail > tasks_[pending_[*best]].tail) best = p;
    }
    if (!best) return false;
    const Task& task = tasks_[pending_[*best]];
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(*best));
    ScheduledRefine refine{task.cardId, *slot, trigger, now, now + task.seconds, {}};
    for (const auto& [id, count] : Needs(task)) {
      for (int missing = count - Held(id); missing > 0; --missing) {
        refine.bought.push_back(id);
        ++exchange_[id];
        ++exchangeCount_;
      }
    }
    NoteExchangeCount();
    for (int id : task.sources) Use(id);
    slots_[Index(*slot)] = {true, refine.end, task.cardId, task.kept};
    plan_.order.push_back(task.cardId);
    plan_.busySeconds += task.seconds;
    plan_.totalSeconds = std::max(plan_.totalSeconds, refine.end);
    plan_.schedule.push_back(std::move(refine));
    return true;
  }

  void Collect(int slot) {
    Slot& s = slots_[Index(slot)];
    s.busy = false;
    ++exchange_[s.cardId];
    ++exchangeCount_;
    if (s.keep) plan_.totalSeconds = std::max(plan_.totalSeconds, s.end);
    NoteExchangeCount();
  }

 public:
  // After the last refine: each target priced 10 that no box holds any more (a refine took it) is
  // bought.
  std::vector<int> BuyMissing(const std::vector<int>& targets) {
    std::vector<int> bought;
    for (int id : targets) {
      if (Held(id) > 0 || !Sold(catalogue_, id)) continue;
      bought.push_back(id);
      ++exchange_[id];
      ++exchangeCount_;
    }
    NoteExchangeCount();
    plan_.exchangeBoxOverflows = exchangeSlots_ > 0 && plan_.exchangeBoxPeak > exchangeSlots_;
    return bought;
  }

 private:

  const CardCatalogue& catalogue_;
  Plan& plan_;
  std::vector<Task> tasks_;
  std::vector<std::size_t> pending_;
  std::array<Slot, kOwnStoves> slots_{};
  std::map<int, int> exchange_;
  std::map<int, int> safe_;
  int exchangeSlots_ = 0;
  int exchangeCount_ = 0;
};

template <class Plan>
void CountPurchases(Plan& plan, const PlanHoldings& holdings, const CardCatalogue& catalogue,
                    const std::vector<int>& atTheEnd = {}) {
  std::vector<int> ids;
  for (const ScheduledRefine& refine : plan.schedule) ids.insert(ids.end(), refine.bought.begin(), refine.bought.end());
  ids.insert(ids.end(), atTheEnd.begin(), atTheEnd.end());
  {
    for (int id : ids) {
      auto it = std::find_if(plan.purchases.begin(), plan.purchases.end(),
                             [id](const PlanPurchase& p) { return p.cardId == id; });
      if (it == plan.purchases.end()) {
        const bool inMarket = std::find(holdings.market.begin(), holdings.market.end(), id) != holdings.market.end();
        plan.purchases.push_back({id, 0, 0, inMarket});
        it = plan.purchases.end() - 1;
      }
      ++it->count;
      it->coins += Price(catalogue, id);
      plan.coins += Price(catalogue, id);
    }
  }
}

}  // namespace

RefinePlan PlanRefine(int target, const PlanHoldings& holdings, const CardCatalogue& catalogue) {
  RefinePlan plan;
  plan.target = target;
  if (!TreeBuilder<RefinePlan>(catalogue, holdings, plan).Build(target)) {
    RefinePlan refused;
    refused.target = target;
    refused.error = plan.error;
    refused.errorCard = plan.errorCard;
    return refused;
  }
  Simulation<RefinePlan> simulation(catalogue, holdings, plan);
  simulation.Run();
  CountPurchases(plan, holdings, catalogue);
  return plan;
}

SetPlan PlanRefineSet(const std::vector<int>& targets, const PlanHoldings& holdings, const CardCatalogue& catalogue) {
  SetPlan plan;
  for (int target : targets) {
    if (std::find(plan.targets.begin(), plan.targets.end(), target) == plan.targets.end()) plan.targets.push_back(target);
  }
  if (!TreeBuilder<SetPlan>(catalogue, holdings, plan).BuildSet(plan.targets)) {
    SetPlan refused;
    refused.targets = plan.targets;
    refused.error = plan.error;
    refused.errorCard = plan.errorCard;
    return refused;
  }
  Simulation<SetPlan> simulation(catalogue, holdings, plan, plan.inStoves);
  simulation.Run();
  plan.bought = simulation.BuyMissing(plan.targets);
  CountPurchases(plan, holdings, catalogue, plan.bought);
  return plan;
}

std::string OrderText(const std::vector<int>& order) {
  std::string text;
  for (int id : order) text += text::Decimal(id) + "|";
  return text;
}

bool SourcesAtHand(int cardId, const std::vector<int>& boxCards, const CardCatalogue& catalogue) {
  const std::optional<std::vector<int>> recipe = RecipeOf(catalogue, cardId);
  if (!recipe || recipe->empty()) return false;
  std::map<int, int> left;
  for (int id : boxCards) ++left[id];
  for (int id : *recipe) {
    if (left[id] > 0) {
      --left[id];
    } else if (!Sold(catalogue, id)) {
      return false;
    }
  }
  return true;
}

}  // namespace tallowby::stoves
