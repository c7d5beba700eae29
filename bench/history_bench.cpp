// SPDX-License-Identifier: GPL-3.0-or-later
// The history charts on a year of generated history: ten accounts, a million rows (a profile sample
// every ten minutes, the rest collects, refines, purchases, draws and steals in the order they
// would come), written once into a temporary history.db through the store itself.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "history/chart_svg.h"
#include "history/history_store.h"

namespace {

using namespace tallowby::history;

constexpr int kAccounts = 10;
constexpr std::int64_t kRowsPerAccount = 100000;
constexpr std::int64_t kYear = 365 * 86400;
constexpr std::int64_t kNow = 1772409600;  // the generated year ends here

std::string Account(int index) { return std::to_string(10001 + index); }

// The store, filled on first use and removed at exit.
HistoryStore& Store() {
  static const std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("tallowby-history-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  static std::unique_ptr<HistoryStore> store = [] {
    std::string error;
    HistoryOptions options;
    options.keepDays = 0;
    options.queueLimit = 0;  // no limit: every generated row is written
    auto opened = HistoryStore::Open(dir / kHistoryFileName, &error, options);
    if (!opened) std::abort();
    std::mt19937 random(7);
    const std::int64_t samples = kYear / 600;
    const std::int64_t events = kRowsPerAccount - samples;
    const RowKind kinds[] = {RowKind::kCollect, RowKind::kRefine, RowKind::kCollect, RowKind::kPurchase,
                             RowKind::kDraw,    RowKind::kSteal,  RowKind::kSale,    RowKind::kMove};
    for (int a = 0; a < kAccounts; ++a) {
      std::int64_t nextEvent = kNow - kYear;
      for (std::int64_t s = 0; s < samples; ++s) {
        const std::int64_t time = kNow - kYear + s * 600;
        // The events up to this sample, spread evenly over the year.
        for (; nextEvent < time; nextEvent += kYear / events) {
          HistoryRow row;
          row.account = Account(a);
          row.time = nextEvent;
          row.kind = kinds[random() % std::size(kinds)];
          row.cardId = static_cast<int>(random() % 600) + 1;
          row.cardName = "卡片" + std::to_string(row.cardId);
          row.themeId = row.cardId / 6 + 1;
          row.sources = {1, 2, 3};
          row.seconds = 3600;
          row.coins = 20;
          row.stolen = random() % 4 == 0;
          opened->Append(std::move(row));
        }
        HistoryRow sample;
        sample.account = Account(a);
        sample.time = time;
        sample.kind = RowKind::kSample;
        sample.coins = 1000 + s;
        sample.experience = s * 3;
        sample.level = static_cast<int>(s / 5000);
        sample.boxFill = 20;
        // Twelve themes collected, one of them gaining a card now and then.
        for (int t = 1; t <= 12; ++t) {
          sample.themes.push_back({t, "主题" + std::to_string(t), static_cast<int>(std::min<std::int64_t>(10, s / 4000 + (t % 3))), 10});
        }
        opened->Append(std::move(sample));
      }
      opened->Flush();
    }
    std::atexit([] {
      store.reset();
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return opened;
  }();
  return *store;
}

void BM_ReadCharts(benchmark::State& state) {
  const auto range = static_cast<ChartRange>(state.range(0));
  HistoryStore& store = Store();
  std::size_t points = 0;
  for (auto _ : state) {
    const HistoryCharts charts = store.ReadCharts(Account(3), range, kNow);
    points = charts.profile.size() + charts.perDay.size() + charts.stoveUse.size() + charts.themes.size();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ReadCharts)
    ->Arg(static_cast<int>(ChartRange::kDay))
    ->Arg(static_cast<int>(ChartRange::kWeek))
    ->Arg(static_cast<int>(ChartRange::kMonth))
    ->Arg(static_cast<int>(ChartRange::kAll))
    ->Unit(benchmark::kMillisecond);

void BM_RenderYearSvg(benchmark::State& state) {
  const HistoryCharts charts = Store().ReadCharts(Account(3), ChartRange::kAll, kNow);
  const auto kind = static_cast<ChartKind>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(RenderChartSvg(charts, kind));
}
BENCHMARK(BM_RenderYearSvg)
    ->Arg(static_cast<int>(ChartKind::kProfile))
    ->Arg(static_cast<int>(ChartKind::kPerDay))
    ->Arg(static_cast<int>(ChartKind::kStoveUse))
    ->Arg(static_cast<int>(ChartKind::kThemes))
    ->Unit(benchmark::kMillisecond);

// Rows a second the writer commits, the caller's Append included.
void BM_AppendAndCommit(benchmark::State& state) {
  HistoryStore& store = Store();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      HistoryRow row;
      row.account = "99999";
      row.time = kNow + i;
      row.kind = RowKind::kDraw;
      row.cardId = i % 600 + 1;
      store.Append(std::move(row));
    }
    store.Flush();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendAndCommit)->Unit(benchmark::kMillisecond);

}  // namespace
