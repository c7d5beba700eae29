// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the full card catalogue: the parse alone in both layouts, and the whole start-up load
// (a GET over loopback, the parse and the three choosers).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "gamedata/card_catalogue.h"
#include "generated_catalogue.h"
#include "transport/hosts.h"
#include "ui/controls.h"

namespace tallowby::bench {
namespace {

// Times gamedata::ParseCardCatalogue on generated text held in memory, then
// gamedata::LoadCardCatalogue against an HTTP server that runs on a second thread of this process.
// The two parse benchmarks share one body and differ in the layout they pass. The load benchmark
// needs its order of calls: the server must be up before the hosts point at it, and the old hosts
// go back before it is destroyed on return.
void ParseCatalogue(benchmark::State& state, CatalogueLayout layout) {
  const std::string text = GeneratedCatalogue(layout);
  for (auto _ : state) {
    auto parsed = gamedata::ParseCardCatalogue(text);
    benchmark::DoNotOptimize(parsed);
  }
  // One more parse outside the timed loop, because the results made inside it are gone when the
  // counters are filled.
  const auto parsed = gamedata::ParseCardCatalogue(text);
  state.counters["cards"] = parsed.items.cards;
  state.counters["themes"] = static_cast<double>(parsed.items.themes.size());
  state.counters["recipes"] = parsed.items.recipes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseCardCatalogueCompact(benchmark::State& state) { ParseCatalogue(state, CatalogueLayout::Compact); }
void BM_ParseCardCatalogueSpaced(benchmark::State& state) { ParseCatalogue(state, CatalogueLayout::Spaced); }
BENCHMARK(BM_ParseCardCatalogueCompact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseCardCatalogueSpaced)->Unit(benchmark::kMicrosecond);

// The static host on a loopback port, serving the generated script.
class CatalogueServer {
 public:
  explicit CatalogueServer(std::string script) : script_(std::move(script)) {
    server_.Get("/card/mk/card_info.js", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(script_, "application/x-javascript");
    });
    // Binding here, before the thread starts, fixes the port, so HostPort() is valid once the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The wait below holds the constructor until the server runs, so no load is timed against one
    // that isn't answering yet.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CatalogueServer() {
    // stop() makes listen_after_bind return; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string script_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

void BM_LoadCardCatalogue(benchmark::State& state) {
  CatalogueServer server(GeneratedCatalogue(CatalogueLayout::Spaced));
  const transport::HostConfig previous = transport::Hosts();
  transport::SetHosts(transport::HostConfigForServer(server.HostPort()));
  for (auto _ : state) {
    // New choosers and a new catalogue each time, so no iteration starts from what the last one
    // filled in.
    ui::ComboBox cards{"组合框1"}, purchase{"组合框3"}, refine{"组合框4"};
    gamedata::CardCatalogue catalogue;
    const auto summary = gamedata::LoadCardCatalogue({cards, purchase, refine}, catalogue);
    // 600 is kThemes * kCardsPerTheme in generated_catalogue.cpp, so the two change together.
    if (summary.cards != 600) state.SkipWithError("the catalogue did not load");
  }
  transport::SetHosts(previous);
}
BENCHMARK(BM_LoadCardCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallowby::bench
