// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/stats_controller.h"

#include <ctime>
#include <exception>
#include <utility>

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "stats/stats_view.h"
#include "text/encoding.h"
#include "ui/pages/analysis_page.h"

namespace tallowby::stats {
namespace {

using text::Gb;

// The clock service's local time as seconds since the epoch, so a test's clock sets the range too.
std::int64_t EpochNow() {
  const runtime::LocalTime now = runtime::Now();
  std::tm local{};
  // std::tm counts years from 1900 and months from 0: 5 March 2024 is stored as 124, 2 and 5.
  local.tm_year = now.year - 1900;
  local.tm_mon = now.month - 1;
  local.tm_mday = now.day;
  local.tm_hour = now.hour;
  local.tm_min = now.minute;
  local.tm_sec = now.second;
  // Minus one makes mktime work out daylight saving itself; a fixed 0 would put summer times an
  // hour off.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

StatsController::StatsController(ui::AnalysisPage& page, gamedata::GameContext& context, ChartReader reader)
    : page_(page), context_(context), reader_(std::move(reader)) {
  connections_ += page_.analysisTabs.pageChanged.Connect([this](int selected) { PageChanged(selected); });
  connections_ += page_.statsRangeChooser.selectionChanged.Connect([this] { Refresh(); });
  connections_ += page_.statsTimer.tick.Connect([this] { Refresh(); });
}

// alive_ turns false first, so that results already posted do nothing. stopping_ is set under the
// mutex, so the worker cannot miss it between testing its condition and going to sleep, and a
// request still waiting is dropped unread.
StatsController::~StatsController() {
  *alive_ = false;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void StatsController::SetReader(ChartReader reader) { reader_ = std::move(reader); }

void StatsController::PageChanged(int page) {
  if (page != ui::AnalysisPage::kStatsPage) {
    page_.statsTimer.SetInterval(0);
    return;
  }
  page_.statsTimer.SetInterval(kStatsRefreshMs);
  Refresh();
}

void StatsController::Refresh() {
  // Counted up before the early return too: once the account is empty, a read still under way for
  // the previous one must not be shown.
  ++generation_;
  // The account as the login recorded its rows: the QQ number as typed.
  const std::string& account = context_.state.session.qq;
  if (!reader_ || account.empty()) {
    reading_ = false;
    ClearHistoryCharts(page_);
    page_.statsNote.SetCaption(Gb(reader_ ? "登录后显示这个账号的统计" : "历史记录不可用：history.db 打不开"));
    return;
  }
  Request request{account, RangeOf(page_.statsRangeChooser.CurrentIndex()), EpochNow(), generation_, reader_,
                  runtime::CurrentServices().post};
  reading_ = true;
  page_.statsNote.SetCaption(Gb("正在读取…"));
  if (!request.post) {
    std::optional<history::HistoryCharts> charts;
    try {
      charts = request.reader(request.account, request.range, request.now);
    } catch (const std::exception&) {
    }
    Show(request.generation, charts);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(request);
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  wake_.notify_one();
}

// Only the newest request waiting is read: the range chooser may change faster than a year of rows
// is read.
void StatsController::Work() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      request = std::move(*pending_);
      pending_.reset();
    }
    // The mutex is free again here, so Refresh can leave a newer request while this read runs.
    std::optional<history::HistoryCharts> charts;
    try {
      charts = request.reader(request.account, request.range, request.now);
    } catch (const std::exception&) {
    }
    // A failed read is posted too, or reading_ would stay true. The task holds its own share of
    // alive_, so it can test the flag after the controller is gone.
    request.post([this, alive = alive_, generation = request.generation, charts = std::move(charts)] {
      if (*alive) Show(generation, charts);
    });
  }
}

void StatsController::Show(std::uint64_t generation, const std::optional<history::HistoryCharts>& charts) {
  // With requests 1, 2 and 3, where 3 replaced 2 while 1 was being read, result 1 comes back to a
  // generation_ of 3 and is ignored.
  if (generation != generation_) return;
  reading_ = false;
  // After a failed read the charts keep the lines they had; only the note changes.
  if (!charts) {
    page_.statsNote.SetCaption(Gb("读取历史记录失败，十分钟后再试"));
    return;
  }
  ShowHistoryCharts(page_, *charts);
  // AnyHistory looks at the charts themselves, so they must be filled first.
  if (!AnyHistory(page_)) {
    page_.statsNote.SetCaption(Gb("暂无数据：这段时间里这个账号还没有记录"));
    return;
  }
  const runtime::LocalTime now = runtime::Now();
  page_.statsNote.SetCaption(Gb("更新于 ") + TwoDigits(now.hour) + ":" + TwoDigits(now.minute));
}

}  // namespace tallowby::stats
