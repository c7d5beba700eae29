// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of page 统计: the logged-in account's charts for the chosen range, read on a worker
// thread of the controller's own so that the window never waits on the file, and shown when the
// read comes back to the loop. It reads when the page is shown, when the range changes, and every
// ten minutes while the page stays shown.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "history/history_series.h"
#include "runtime/signal.h"

namespace tallowby::ui {
struct AnalysisPage;
}

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::stats {

// Reads one account's charts; called on the controller's worker thread.
using ChartReader =
    std::function<history::HistoryCharts(const std::string& account, history::ChartRange range, std::int64_t now)>;

// How often the shown page reads again.
inline constexpr int kStatsRefreshMs = 10 * 60 * 1000;

class StatsController {
 public:
  // The page and the context must outlive the controller. Without a reader the page says that
  // there is no history to show.
  StatsController(ui::AnalysisPage& page, gamedata::GameContext& context, ChartReader reader = {});
  // Waits for a read under way (its result is dropped).
  ~StatsController();
  StatsController(const StatsController&) = delete;
  StatsController& operator=(const StatsController&) = delete;

  void SetReader(ChartReader reader);
  // Reads the charts again now. The result is shown when the loop runs the task the worker posts
  // back to it; with no loop to post to (no post service), the read runs here and is shown at once.
  void Refresh();
  // Reads requested whose result has not been shown yet.
  bool Reading() const { return reading_; }

 private:
  struct Request {
    std::string account;
    history::ChartRange range = history::ChartRange::kWeek;
    std::int64_t now = 0;
    std::uint64_t generation = 0;
    ChartReader reader;
    std::function<void(std::function<void()>)> post;
  };
  void PageChanged(int page);
  void Work();
  void Show(std::uint64_t generation, const std::optional<history::HistoryCharts>& charts);

  ui::AnalysisPage& page_;
  gamedata::GameContext& context_;
  ChartReader reader_;
  // The newest request; a read finished for an older one is not shown.
  std::uint64_t generation_ = 0;
  bool reading_ = false;
  // False once the controller is gone: a result posted back checks it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  bool stopping_ = false;
  std::thread worker_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stats
