// SPDX-License-Identifier: GPL-3.0-or-later
// Page 统计's reads: when they happen, which account and range they ask for, that they run off the
// loop's thread and come back through the loop, and that a late answer never overwrites a newer one.

#include "stats/stats_controller.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "gamedata/game_context.h"
#include "runtime/loop_context.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stats {
namespace {

using history::ChartRange;
using text::Gb;

// Drives StatsController by selecting tabs, choosing ranges and ticking the timer, then looks at
// the charts and the note on the page. The fixture's reader runs on a worker and records each
// request, and the answer comes back as a task that waits in the fixture's queue. Tests decide
// with RunPosted when an answer reaches the page, and Gate holds a read so that something can
// happen in between. The last test removes the post service to cover the path without a loop.
constexpr std::int64_t kDay = 86400;

// What the reader was asked, and on which thread.
struct Asked {
  std::string account;
  ChartRange range;
  std::int64_t now;
  std::thread::id thread;
};

// Holds the first read until the test lets it go, so that the test can act while it is under
// way; that read answers coins `staleCoins`.
class Gate {
 public:
  // The returned reader keeps a pointer to this Gate, so the Gate must be declared before the
  // controller that uses it. The coins tell the answers apart: the held read gives staleCoins,
  // later ones give what `inner` answers.
  ChartReader Reader(ChartReader inner, std::int64_t staleCoins) {
    return [this, inner, staleCoins](const std::string& account, ChartRange range, std::int64_t now) {
      // Runs before the gate signals, so the request is already recorded when WaitStarted returns.
      history::HistoryCharts charts = inner(account, range, now);
      // Clears the flag on the first call, so only that read waits and later ones return at once.
      if (!std::exchange(first_, false)) return charts;
      started_.set_value();
      released_.wait();
      charts.profile[0].coins = staleCoins;
      return charts;
    };
  }
  void WaitStarted() { ASSERT_EQ(startedFuture_.wait_for(std::chrono::seconds(10)), std::future_status::ready); }
  // May be called once per Gate, because a promise accepts only one value.
  void Release() { release_.set_value(); }

 private:
  bool first_ = true;  // read on the worker only
  std::promise<void> started_;
  // Members are initialised in the order of their declaration, so each future has to come after
  // its promise.
  std::future<void> startedFuture_ = started_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// The loop of the test: posted tasks wait in a queue until the test runs them; the clock stands at
// 2026-12-15 10:30.
class StatsLoop : public ::testing::Test {
 protected:
  StatsLoop() {
    loop_.services = runtime::CurrentServices();
    loop_.services.now = [] { return runtime::LocalTime{2026, 12, 15, 10, 30, 0}; };
    // Called from the worker while the test thread may be waiting in RunPosted, hence the lock and
    // the notification.
    loop_.services.post = [this](std::function<void()> task) {
      const std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
      arrived_.notify_all();
    };
    context_.state.session.qq = "10001";
  }

  // Runs the tasks posted back until `count` have run.
  void RunPosted(std::size_t count = 1) {
    for (std::size_t i = 0; i < count; ++i) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // A failed ASSERT leaves only RunPosted, not the test that called it. The time limit turns
        // an answer that never comes into a failure instead of a hang.
        ASSERT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return !posted_.empty(); }))
            << "no read came back";
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      // Runs after the lock is released, because a task that posts another one would otherwise
      // block on the same mutex.
      task();
    }
  }

  // A reader that answers `charts` with a profile of coins `coins` and notes what it was asked.
  ChartReader Reader(std::int64_t coins = 100) {
    return [this, coins](const std::string& account, ChartRange range, std::int64_t now) {
      {
        const std::lock_guard lock(mutex_);
        asked_.push_back({account, range, now, std::this_thread::get_id()});
      }
      history::HistoryCharts charts;
      charts.from = now - kDay;
      charts.to = now;
      charts.profile = {{now - 600, coins, 5, 1, 0, 0}};
      return charts;
    };
  }

  // Returns a copy made under the lock, as the worker may still be adding requests.
  std::vector<Asked> AskedSoFar() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

  runtime::LoopContext loop_;
  runtime::ScopedLoopContext scoped_{loop_};
  ui::MainWindow window_;
  // page_ and context_ refer to parts of window_, so window_ must be declared before them.
  ui::AnalysisPage& page_ = window_.analysis;
  gamedata::GameContext context_{window_.info.activityLog};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
  std::vector<Asked> asked_;
};

TEST_F(StatsLoop, ShowingThePageReadsTheAccountsWeekOffTheLoopsThread) {
  StatsController controller(page_, context_, Reader());
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kProgressPage);
  EXPECT_TRUE(AskedSoFar().empty()) << "another page reads nothing";

  page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  EXPECT_TRUE(controller.Reading());
  EXPECT_EQ(page_.statsNote.Caption(), Gb("正在读取…"));
  EXPECT_TRUE(page_.coinsChart.Empty()) << "nothing is shown before the loop runs the answer";
  RunPosted();

  const std::vector<Asked> asked = AskedSoFar();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].account, "10001");
  EXPECT_EQ(asked[0].range, ChartRange::kWeek);
  // The expected time is built with mktime from the same local clock reading, so the test holds in
  // any time zone. Months count from 0, so 11 is December, and tm_isdst of -1 leaves daylight
  // saving to the library.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 30;
  local.tm_isdst = -1;
  EXPECT_EQ(asked[0].now, std::mktime(&local)) << "the clock service's time";
  EXPECT_NE(asked[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(controller.Reading());
  ASSERT_FALSE(page_.coinsChart.Empty());
  EXPECT_EQ(page_.coinsChart.AllSeries()[0].points[0].value, 100);
  EXPECT_EQ(page_.statsNote.Caption(), Gb("更新于 10:30"));
}

TEST_F(StatsLoop, TheRangeChooserReadsAgainWithTheNewRange) {
  StatsController controller(page_, context_, Reader());
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  RunPosted();
  const struct {
    int item;
    ChartRange range;
  } cases[] = {{ui::AnalysisPage::kStatsDay, ChartRange::kDay},
               {ui::AnalysisPage::kStatsMonth, ChartRange::kMonth},
               {ui::AnalysisPage::kStatsAll, ChartRange::kAll},
               {ui::AnalysisPage::kStatsWeek, ChartRange::kWeek}};
  for (const auto& c : cases) {
    page_.statsRangeChooser.ChooseItem(c.item);
    RunPosted();
    EXPECT_EQ(AskedSoFar().back().range, c.range) << c.item;
  }
  // One read for opening the page and one for each of the four choices.
  EXPECT_EQ(AskedSoFar().size(), 5u);
}

TEST_F(StatsLoop, ThePageReadsEveryTenMinutesOnlyWhileItIsShown) {
  StatsController controller(page_, context_, Reader());
  EXPECT_FALSE(page_.statsTimer.Running());
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  RunPosted();
  EXPECT_EQ(page_.statsTimer.Interval(), 10 * 60 * 1000);
  // Ticking by hand stands in for ten minutes passing.
  page_.statsTimer.Tick();
  RunPosted();
  EXPECT_EQ(AskedSoFar().size(), 2u);

  page_.analysisTabs.SelectPage(ui::AnalysisPage::kPlanPage);
  EXPECT_FALSE(page_.statsTimer.Running());
  // Even a tick that arrives after the page was left must not start a read.
  page_.statsTimer.Tick();
  EXPECT_EQ(AskedSoFar().size(), 2u);
}

TEST_F(StatsLoop, AnAnswerToAnOlderReadIsNotShown) {
  Gate gate;
  // The held week's read will answer 1 coin and the month's read 200, so the chart shows whose
  // answer was used.
  StatsController controller(page_, context_, gate.Reader(Reader(200), 1));
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  gate.WaitStarted();
  // The player picks another range while the week is still being read.
  page_.statsRangeChooser.ChooseItem(ui::AnalysisPage::kStatsMonth);
  gate.Release();
  // Both reads post an answer, and both tasks have to run: the outdated one must be recognised and
  // dropped when it runs.
  RunPosted(2);
  ASSERT_FALSE(page_.coinsChart.Empty());
  EXPECT_EQ(page_.coinsChart.AllSeries()[0].points[0].value, 200) << "the month's answer, not the week's";
  EXPECT_EQ(AskedSoFar().back().range, ChartRange::kMonth);
  EXPECT_FALSE(controller.Reading());
}

TEST_F(StatsLoop, AnAnswerThatComesBackAfterTheControllerIsGoneIsDropped) {
  Gate gate;
  {
    StatsController controller(page_, context_, gate.Reader(Reader(), 1));
    page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
    gate.WaitStarted();
    // The read must be let go before the scope ends, since the controller's destructor waits for
    // it and would otherwise never return.
    gate.Release();
  }  // waits for the read under way
  // The answer was queued while the controller still existed but runs after its end, so the task
  // must not touch the controller or fill the page.
  RunPosted();
  EXPECT_TRUE(page_.coinsChart.Empty());
}

TEST_F(StatsLoop, WithoutAnAccountOrAStoreThePageSaysWhy) {
  const struct {
    const char* qq;
    bool store;
    const char* note;
  } cases[] = {{"", true, "登录后显示这个账号的统计"}, {"10001", false, "历史记录不可用：history.db 打不开"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    context_.state.session.qq = c.qq;
    // An empty ChartReader stands for a history store that could not be opened.
    StatsController controller(page_, context_, c.store ? Reader() : ChartReader{});
    page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
    EXPECT_FALSE(controller.Reading());
    EXPECT_EQ(page_.statsNote.Caption(), Gb(c.note));
    EXPECT_TRUE(page_.coinsChart.Empty());
    EXPECT_TRUE(AskedSoFar().empty());
    // The page outlives each case's controller. Leaving the tab makes the next case's SelectPage a
    // real change again.
    page_.analysisTabs.SelectPage(ui::AnalysisPage::kPlanPage);
  }
}

TEST_F(StatsLoop, AnEmptyHistoryOrAFailedReadIsSaid) {
  // The range is filled in but there are no points, which must give the note about missing data
  // and not the one about a failed read.
  StatsController controller(page_, context_, [](const std::string&, ChartRange, std::int64_t now) {
    history::HistoryCharts charts;
    charts.from = now - kDay;
    charts.to = now;
    return charts;
  });
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  RunPosted();
  EXPECT_EQ(page_.statsNote.Caption(), Gb("暂无数据：这段时间里这个账号还没有记录"));

  controller.SetReader([](const std::string&, ChartRange, std::int64_t) -> history::HistoryCharts {
    // Thrown during the read, the exception must come back through the loop as a note, and Reading
    // must be false again afterwards.
    throw std::runtime_error("disk I/O error");
  });
  controller.Refresh();
  RunPosted();
  EXPECT_EQ(page_.statsNote.Caption(), Gb("读取历史记录失败，十分钟后再试"));
  EXPECT_FALSE(controller.Reading());
}

TEST(StatsWithoutLoop, AReadWithNoLoopToPostToIsShownAtOnce) {
  runtime::LoopContext loop;
  loop.services = runtime::CurrentServices();
  // Without a post service a worker would have no way to hand back its answer, so the read has to
  // run inside SelectPage and no RunPosted is needed.
  loop.services.post = nullptr;
  const runtime::ScopedLoopContext scoped(loop);
  ui::MainWindow window;
  gamedata::GameContext context(window.info.activityLog);
  context.state.session.qq = "10001";
  // Starts as an id that matches no running thread, so the comparison below also proves that the
  // reader was called.
  std::thread::id readOn;
  StatsController controller(window.analysis, context, [&](const std::string&, ChartRange, std::int64_t now) {
    readOn = std::this_thread::get_id();
    history::HistoryCharts charts;
    charts.profile = {{now, 7, 1, 1, 0, 0}};
    return charts;
  });
  window.analysis.analysisTabs.SelectPage(ui::AnalysisPage::kStatsPage);
  EXPECT_EQ(readOn, std::this_thread::get_id());
  EXPECT_FALSE(window.analysis.coinsChart.Empty());
}

}  // namespace
}  // namespace tallowby::stats
