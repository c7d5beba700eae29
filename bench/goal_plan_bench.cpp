// SPDX-License-Identifier: GPL-3.0-or-later
// Planning a whole theme, as the goal engine does after every change: the largest theme of the
// service's catalogue for an account that holds nothing, and the plan made again after the first
// collect of that plan (the stoves filled by the start, one of them emptied into the ExchangeBox).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/theme_progress.h"
#include "server/catalogue.h"
#include "stoves/refine_plan.h"

namespace tallowby::bench {
namespace {

struct LargestTheme {
  gamedata::CardCatalogue catalogue;
  std::vector<int> cards;
};

const LargestTheme& Largest() {
  static const LargestTheme largest = [] {
    LargestTheme theme;
    theme.catalogue =
        gamedata::ParseCardCatalogue(server::Catalogue::Embedded().CardInfoScript(server::CatalogueLayout::kCompact))
            .catalogue;
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxThemeId; ++id) {
      std::vector<int> cards = gamedata::ThemeCards(id, theme.catalogue);
      if (cards.size() > theme.cards.size()) theme.cards = std::move(cards);
    }
    return theme;
  }();
  return largest;
}

void BM_GoalPlanLargestThemeEmptyAccount(benchmark::State& state) {
  const LargestTheme& theme = Largest();
  const stoves::PlanHoldings empty{{}, {}, 100, {}, {}};
  for (auto _ : state) {
    stoves::SetPlan plan = stoves::PlanRefineSet(theme.cards, empty, theme.catalogue);
    benchmark::DoNotOptimize(plan);
  }
  const stoves::SetPlan plan = stoves::PlanRefineSet(theme.cards, empty, theme.catalogue);
  state.counters["cards"] = static_cast<double>(theme.cards.size());
  state.counters["refines"] = static_cast<double>(plan.order.size());
  state.counters["nodes"] = static_cast<double>(plan.tree.size());
}
BENCHMARK(BM_GoalPlanLargestThemeEmptyAccount)->Unit(benchmark::kMicrosecond);

void BM_GoalReplanAfterOneCollect(benchmark::State& state) {
  const LargestTheme& theme = Largest();
  const stoves::SetPlan first = stoves::PlanRefineSet(theme.cards, {{}, {}, 100, {}, {}}, theme.catalogue);
  // The start filled the stoves; the first of them to finish has just been collected.
  stoves::PlanHoldings after{{}, {}, 100, {}, {}};
  const stoves::ScheduledRefine* done = nullptr;
  for (int i = 0; i < first.startCount; ++i) {
    const stoves::ScheduledRefine& refine = first.schedule[static_cast<std::size_t>(i)];
    if (!done || refine.end < done->end) done = &refine;
  }
  for (int i = 0; i < first.startCount; ++i) {
    const stoves::ScheduledRefine& refine = first.schedule[static_cast<std::size_t>(i)];
    if (&refine == done) {
      after.exchangeBox.push_back(refine.cardId);
    } else {
      after.stoves.push_back({refine.slot, refine.cardId, refine.end - (done ? done->end : 0)});
    }
  }
  for (auto _ : state) {
    stoves::SetPlan plan = stoves::PlanRefineSet(theme.cards, after, theme.catalogue);
    benchmark::DoNotOptimize(plan);
  }
  state.counters["refines"] =
      static_cast<double>(stoves::PlanRefineSet(theme.cards, after, theme.catalogue).order.size());
}
BENCHMARK(BM_GoalReplanAfterOneCollect)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallowby::bench
