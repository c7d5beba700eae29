// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting a list by a numeric column, as the box and market lists are sorted after each read: a
// box-sized list, and lists as large as a hostile market answer once made (587,246 cards).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gamedata/list_sort.h"
#include "text/text.h"
#include "ui/controls.h"

namespace tallowby::bench {
namespace {

// Rows shaped like the box lists: six columns, the card id in column 4, empty for one slot in ten.
std::vector<ui::ListView::Row> BoxRows(int count) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> cardId(1, 600);
  std::vector<ui::ListView::Row> rows;
  for (int i = 0; i < count; ++i) {
    const bool empty = i % 10 == 9;
    const std::string id = empty ? "" : text::Decimal(cardId(random));
    rows.push_back({{text::Decimal(i), "name" + id, "10", "theme", id, "3"}, 0});
  }
  return rows;
}

void SortBoxRows(benchmark::State& state, gamedata::SortOrder order) {
  const auto rows = BoxRows(static_cast<int>(state.range(0)));
  ui::ListView list{"list"};
  for (int c = 0; c < 6; ++c) list.AddColumn("c", 50);
  for (auto _ : state) {
    state.PauseTiming();
    list.ReplaceRows(rows);
    list.Select(static_cast<int>(rows.size() / 2));
    state.ResumeTiming();
    gamedata::SortListView(list, 4, order);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortListViewDescending(benchmark::State& state) { SortBoxRows(state, gamedata::SortOrder::Descending); }
void BM_SortListViewAscending(benchmark::State& state) { SortBoxRows(state, gamedata::SortOrder::Ascending); }
BENCHMARK(BM_SortListViewDescending)->Arg(1000)->Arg(100000)->Arg(587246)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortListViewAscending)->Arg(1000)->Arg(100000)->Arg(587246)->Unit(benchmark::kMicrosecond);

// The order alone, on keys that are all near each other (closer than the tolerance), where the
// insertions are replayed on a balanced tree instead of counted.
void BM_InsertionOrderNearKeys(benchmark::State& state) {
  std::mt19937 random(99);
  std::vector<double> keys;
  for (int i = 0; i < state.range(0); ++i) keys.push_back(1 + static_cast<double>(random() % 5) * 3e-8);
  for (auto _ : state) benchmark::DoNotOptimize(gamedata::InsertionOrder(keys));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertionOrderNearKeys)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallowby::bench
