// SPDX-License-Identifier: GPL-3.0-or-later
// Collecting finished cards by hand and by the stove timer, the refines and steals it chains, and
// the timers' countdown and refreshes, against a tiny local service.

#include "stoves/collecting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/stove_ops_fixture.h"
#include "stoves/stove_timers.h"
#include "runtime/pending_events.h"

namespace tallowby::stoves {
namespace {

using testing::kTarget;
using ui::StoveColumn;
namespace keys = settings::keys;

// Drives one stove collect or one timer tick at a time through a fixture whose local service
// records the requests and gives preset answers. A case adds stove rows, acts, then compares the
// requests, log lines, notices and message boxes with the expected ones. A row lives both as typed
// state in context_.state.stoves.rows and as text cells in the stove list, and the tests check
// that the two agree. Cases of one table share a fixture, so each clears the rows and requests
// left by the one before it.
constexpr char kGet[] = "card_stove_refinedcard_get";
constexpr char kPin[] = "card_stove_pin";
constexpr char kStealGet[] = "card_stove_stealcard_get";
constexpr char kRefine[] = "card_stove_refine";
constexpr char kSteal[] = "card_stove_steal";
constexpr char kShow[] = "card_stove_refinedcard_show";

class Collecting : public testing::StoveOpsFixture {
 protected:
  // CollectStoveCard is given no row of its own: it works on state_.currentRow, so that has to be
  // set first. A row of -1 stands for an empty selection.
  void CollectRow(int row) {
    state_.currentRow = CurrentStoveRowFrom(context_.state.stoves, row);
    CollectStoveCard(area_, state_);
  }
};

// The kind column picks the endpoint: "0", "1" and "2" lead to kGet, kPin and kStealGet, and the
// last two also send the friend's number as opuin. The kept card sits in slot 2 yet goes out with
// slotid=5, so that body does not take its slot from the row; own cards do, with slot 3 sent as
// slotid=3.
TEST_F(Collecting, EachRowKindHasItsEndpointBodyAndLines) {
  const struct {
    const char* what;
    std::string slot, opuin, kind;
    std::string endpoint, body;
    std::string success, boxFull;
  } cases[] = {
      {"own card", "3", "0", "0", kGet, "uin=10001&slotid=3&slottype=1&ver=1", "[取卡]您从炼卡炉取出【火凤】魔法卡片",
       "[取卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。"},
      {"a friend's card kept", "2", "20002", "1", kPin, "uin=10001&opuin=20002&slotid=5&slottype=1&ver=1",
       "[扣卡]您扣下20002的【火凤】魔法卡片", "[扣卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。"},
      {"own card from a friend's stove", "5", "30003", "2", kStealGet,
       "uin=10001&opuin=30003&slotid=5&slottype=1&ver=1", "[偷卡]您从30003炼卡炉取出【火凤】魔法卡片",
       "[偷卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。"},
  };
  for (const auto& c : cases) {
    // The accepted run comes first on purpose. The refused run leaves its notice raised, and
    // nothing here clears it, so the next case's accepted collect has to.
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (full ? ", box full" : ""));
      ClearStoveRows();
      window_.info.activityLog.SetText("");
      // A refused run leaves the interval at 0, so each run needs it set again before the checks
      // on it mean anything.
      window_.stove.stoveTimer.SetInterval(1000);
      ClearRequests();
      // The refusal is made of 147 spaces: it has no words to read, so its length is what marks it
      // as the full-box answer.
      SetAnswer(c.endpoint, full ? std::string(147, ' ') : testing::Done());
      // Slot 9 at index 0 puts the collected row at index 1, so a mix-up of slot number and list
      // index, or a collect that falls back to the first row, shows in the request and in the
      // marks below.
      AddStoveRow("9", "0", "0", "1");  // another row before it
      AddStoveRow(c.slot, c.opuin, c.kind, std::to_string(kTarget));
      CollectRow(1);
      // Stops the test here if nothing was sent, since the next line reads the first element.
      ASSERT_FALSE(Requests().empty());
      EXPECT_EQ(Requests()[0], (testing::Sent{c.endpoint, c.body}));
      EXPECT_EQ(LogLines(), std::vector<std::string>{full ? c.boxFull : c.success});
      EXPECT_EQ(context_.notices.Active(gamedata::NoticeCause::kCollectRefused), full)
          << "a refusal raises the notice, the next collect that goes through clears it";
      if (full) {
        EXPECT_EQ(Requests().size(), 1u) << "no refresh after a refusal";
        // The mark is kept twice, as "1" in the list cell and as collectSent in the typed row, and
        // must land on the collected row in both.
        EXPECT_EQ(window_.stove.stoveList.Cell(1, StoveColumn::kQuka), "1");
        EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kQuka), "");
        EXPECT_TRUE(context_.state.stoves.rows.at(1).collectSent);
        EXPECT_FALSE(context_.state.stoves.rows.at(0).collectSent);
        EXPECT_EQ(window_.stove.stoveTimer.Interval(), 0) << "stays stopped until a refresh";
      } else {
        EXPECT_EQ(RequestsTo(kShow).size(), 1u);
        EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000) << "the refresh starts the countdown again";
      }
    }
  }
}

TEST_F(Collecting, ARowThatIsNotReadyIsLeftAlone) {
  window_.stove.stoveTimer.SetInterval(1000);
  AddStoveRow("1", "0", "0", "50", "00:10:00", "600");
  CollectRow(0);
  CollectRow(-1);  // nothing selected
  EXPECT_TRUE(Requests().empty());
  // The row is turned down before the timer is stopped. No refresh follows such a call, so a timer
  // stopped here would have nothing to start it again.
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
}

// After a collect, an own card takes the head of the refine order and a card from a friend's stove
// the head of the steal order, each only with its switch on. The head leaves the order once used:
// "50|61|" sends one refine and keeps "61|". With the switch off, "50|" stays whole.
TEST_F(Collecting, ACollectChainsTheHeadOfItsOrder) {
  const struct {
    const char* what;
    std::string kind, opuin;
    std::string switchKey;
    std::string order;
    std::string chained;
    std::string orderAfter;
  } cases[] = {
      {"own card: refine the head", "0", "0", std::string(keys::kAutoRefine), "50|61|", kRefine, "61|"},
      {"own card, empty order: nothing", "0", "0", std::string(keys::kAutoRefine), "", "", ""},
      {"own card, refining off: nothing", "0", "0", "", "50|", "", "50|"},
      {"friend's stove: steal the head", "2", "30003", std::string(keys::kAutoSteal), "50|", kSteal, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStoveRows();
    ClearRequests();
    // Settings outlast a case, so both switches go off before the one under test goes on.
    Setting(keys::kAutoRefine, "0");
    Setting(keys::kAutoSteal, "0");
    if (!c.switchKey.empty()) Setting(c.switchKey, "1");
    // The order of the other kind is emptied, so a chain that read the wrong list would find no
    // head and send nothing.
    Setting(keys::kRefineOrder, c.kind == "0" ? c.order : "");
    Setting(keys::kStealOrder, c.kind == "2" ? c.order : "");
    // The same number as the opuin of the friend's row, so the chained steal goes back to the
    // stove just emptied.
    Setting(keys::kStealFriend, "30003");
    AddStoveRow("1", c.opuin, c.kind, "50");
    CollectRow(0);
    const std::vector<std::string> endpoints = Endpoints();
    const std::size_t chained = c.chained.empty() ? 0 : 1;
    EXPECT_EQ(RequestsTo(kRefine).size() + RequestsTo(kSteal).size(), chained);
    EXPECT_EQ(Setting(c.kind == "0" ? keys::kRefineOrder : keys::kStealOrder), c.orderAfter);
    EXPECT_EQ(endpoints.back(), "card_user_infoget") << "the stoves, then the profile are read last";
  }
}

// The refusal for a second friend's stove: the player who chose 取卡 is told in a message box;
// only the stove timer's collect, which nobody watches, logs it and raises the notice instead (a box
// would stop the timer until someone clicks it).
TEST_F(Collecting, AChainedStealRefusedForASecondStoveIsABoxForThePlayerAndALineForTheTimer) {
  // The bare text is what LogLines() returns; the box adds the time in front, and messages_ ends
  // the entry with "|".
  const std::string refusal = "[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧！";
  const struct {
    const char* what;
    bool byTimer;
    std::vector<std::string> boxes;
    bool line;
  } cases[] = {
      {"取卡 chosen by the player", false, {"[12:34:56]" + refusal + "|"}, false},
      {"the stove timer's collect", true, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStoveRows();
    window_.info.activityLog.SetText("");
    messages_.clear();
    context_.notices.Clear(gamedata::NoticeCause::kStealRefused);
    ClearRequests();
    // The player's case runs with automatic collecting off, because a collect chosen from the menu
    // must not depend on that switch. The tick collects only with it on.
    Setting(keys::kAutoCollect, c.byTimer ? "1" : "0");
    Setting(keys::kAutoSteal, "1");
    Setting(keys::kStealOrder, "50|");
    Setting(keys::kStealFriend, "30003");
    SetAnswer(kSteal, std::string(345, ' '));
    AddStoveRow("1", "30003", "2", "50");
    if (c.byTimer) {
      window_.stove.stoveTimer.SetInterval(1000);
      window_.stove.stoveTimer.Tick();
    } else {
      window_.stove.stoveList.Select(0);
      window_.stove.stoveList.RightClick(0);
      window_.stove.stoveMenu.Choose(ui::StoveMenuItem::kCollect);
    }
    // Both requests are required first: the collect went through and the steal was really asked
    // for, so what follows is about the steal's refusal.
    ASSERT_EQ(RequestsTo(kStealGet).size(), 1u);
    ASSERT_EQ(RequestsTo(kSteal).size(), 1u);
    EXPECT_EQ(messages_, c.boxes);
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), refusal) != lines.end(), c.line);
    EXPECT_EQ(context_.notices.Active(gamedata::NoticeCause::kStealRefused), c.line);
    EXPECT_EQ(Setting(keys::kStealOrder), "50|") << "a refused steal keeps its order";
  }
}

class StoveTimer : public testing::StoveOpsFixture {};

TEST_F(StoveTimer, CountsDownAndRefreshesWhenATimeReachesZero) {
  AddStoveRow("1", "0", "0", "50", "00:00:02", "2");
  AddStoveRow("2", "0", "0", "", "", "");   // an empty slot
  AddStoveRow("3", "0", "0", "50", "", "-3");
  StoveTimerTick(area_, state_);
  const ui::ListView& list = window_.stove.stoveList;
  EXPECT_EQ(list.Cell(0, StoveColumn::kRemaining), "00:00:01");
  EXPECT_EQ(list.Cell(0, StoveColumn::kTime), "1");
  EXPECT_EQ(list.Cell(2, StoveColumn::kTime), "-3");
  EXPECT_TRUE(Requests().empty());

  // Row 0 had 1 second left after the first tick; taking it to 0 is what asks for the stoves, not
  // finding it at 0 one tick later.
  StoveTimerTick(area_, state_);
  EXPECT_EQ(RequestsTo(kShow).size(), 1u) << "the time reached 0 in this tick";
}

// Only a row with seconds left counts down; an empty slot has none, an overdue row stays where it
// is, and a row at 0 has the stoves read again at every tick until the service shows it ready.
TEST_F(StoveTimer, TheCountdownActsOnTheTypedSecondsLeft) {
  const struct {
    const char* what;
    std::string cardId, remaining, time;
    // An empty slot is nullopt and not 0, because 0 means a finished time and would have the
    // stoves read at every tick.
    std::optional<std::int64_t> after;
    std::string remainingAfter, timeAfter;
    bool refresh;
  } cases[] = {
      {"counting", "50", "00:00:02", "2", 1, "00:00:01", "1", false},
      {"reaching 0", "50", "00:00:01", "1", 0, "00:00:00", "0", true},
      {"at 0, left for the tick", "50", "", "0", 0, "", "0", true},
      {"overdue", "50", "", "-5", -5, "", "-5", false},
      {"an empty slot", "", "", "", std::nullopt, "", "", false},
      {"a long refine", "50", "100:00:00", "360000", 359999, "99:59:59", "359999", false},
  };
  // The long refine shows that hours do not wrap at 24: 360000 seconds is 100:00:00, and one less
  // is 359999, or 99:59:59.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStoveRows();
    ClearRequests();
    stoveLines_ = {stoves::testing::Own(1, stoves::testing::kNow, 600, kTarget)};
    AddStoveRow("1", "0", "0", c.cardId, c.remaining, c.time);
    StoveTimerTick(area_, state_);
    EXPECT_EQ(RequestsTo(kShow).size(), c.refresh ? 1u : 0u);
    if (c.refresh) continue;  // the read replaced the row
    ASSERT_EQ(context_.state.stoves.rows.size(), 1u);
    EXPECT_EQ(context_.state.stoves.rows[0].secondsLeft, c.after);
    EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kRemaining), text::Gb(c.remainingAfter));
    EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kTime), c.timeAfter);
  }
}

// A read in the tick's events may leave fewer rows than the tick started with: the rows past the
// end are passed over, and the rows there are counted as what they now are.
TEST_F(StoveTimer, RowsANestedReadRemovedArePassedOver) {
  // The card started 10 seconds ago and takes 600, so the read brings 590 and the rest of the tick
  // makes it 589. Counting on from the old row would give 4.
  stoveLines_ = {stoves::testing::Own(1, stoves::testing::kNow - 10, 600, kTarget)};
  AddStoveRow("1", "0", "0", "50", "00:00:05", "5");
  AddStoveRow("2", "0", "0", "50", "00:00:05", "5");
  AddStoveRow("3", "0", "0", "50", "00:00:05", "5");
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    // The read handles pending events too and so calls this hook again; the flag, set before the
    // read, keeps it to a single nested refresh.
    if (nested) return;
    nested = true;
    stoves_.RefreshStoveStatus();
  });
  StoveTimerTick(area_, state_);
  // The hook holds references to locals of this test, so it has to be removed before they go out
  // of scope.
  runtime::SetPendingEventsHook({});
  ASSERT_TRUE(nested);
  ASSERT_EQ(context_.state.stoves.rows.size(), 1u);
  EXPECT_EQ(context_.state.stoves.rows[0].secondsLeft, 589) << "the row the read brought, counted down once";
  EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kTime), "589");
  EXPECT_EQ(window_.stove.stoveList.RowCount(), 1);
  EXPECT_EQ(RequestsTo(kShow).size(), 1u);
}

TEST_F(StoveTimer, ReadyRowsAreCollectedOnlyWhenSwitchedOnAndNotMarked) {
  const struct {
    const char* what;
    std::string autoCollect;
    std::string quka;
    std::size_t collects;
  } cases[] = {
      {"switched on", "1", "", 1},
      {"switched off", "0", "", 0},
      {"marked after a full box", "1", "1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStoveRows();
    ClearRequests();
    Setting(keys::kAutoCollect, c.autoCollect);
    AddStoveRow("1", "0", "0", "50");
    MarkRow(0, c.quka == "1");
    StoveTimerTick(area_, state_);
    EXPECT_EQ(RequestsTo(kGet).size(), c.collects);
  }
}

// A collect waits for its answers while window events go on, so a timer can tick inside it. Each
// request here is delayed by 150 ms to give those ticks room, and the row is made to look ready
// again to tempt them.
TEST_F(StoveTimer, TicksNestedInASlowCollectNeitherCollectTwiceNorRefineTheHeadTwice) {
  Setting(keys::kAutoCollect, "1");
  Setting(keys::kAutoRefine, "1");
  Setting(keys::kRefineOrder, "50|61|");
  SetDelay(kGet, std::chrono::milliseconds(150));
  SetDelay(kRefine, std::chrono::milliseconds(150));
  AddStoveRow("1", "0", "0", "50");
  // While the collect's requests wait, both timers tick as often as the window lets them, and the
  // self-refresh restarts the stove timer in the middle of the collect.
  now_ = {2026, 12, 13, 12, 10, 1};
  int ticks = 0;
  bool inHook = false;
  runtime::SetPendingEventsHook([&] {
    // Ticks handle events themselves, so inHook stops the hook from nesting. Since ++ticks comes
    // last, it counts only calls made while a collect runs, and the cap of 200 keeps the hook from
    // going on without end.
    if (inHook || state_.collectsRunning == 0 || ++ticks > 200) return;
    inHook = true;
    // A refresh finds the stove list empty; the card shows as ready again, as a stale list would.
    if (window_.stove.stoveList.RowCount() == 0) AddStoveRow("1", "0", "0", "50");
    // now_ is 12:10:01, one of the refresh marks, so this tick does read the stoves and does not
    // pass idly.
    window_.info.selfRefreshTimer.Tick();
    if (window_.stove.stoveList.RowCount() == 0) AddStoveRow("1", "0", "0", "50");
    window_.stove.stoveTimer.Tick();
    inHook = false;
  });
  window_.stove.stoveTimer.SetInterval(1000);
  StoveTimerTick(area_, state_);
  runtime::SetPendingEventsHook({});

  EXPECT_GT(ticks, 10) << "the timers did tick during the collect";
  EXPECT_EQ(RequestsTo(kGet).size(), 1u);
  EXPECT_EQ(RequestsTo(kRefine).size(), 1u);
  // Only 50 was used up. A second chain would have sent another refine and taken 61 as well.
  EXPECT_EQ(Setting(keys::kRefineOrder), "61|");
}

TEST_F(StoveTimer, SelfRefreshAtSecondOneOfTheSixMinuteMarks) {
  const struct {
    int minute, second;
    bool refresh;
  } cases[] = {{10, 1, true}, {1, 1, true}, {50, 1, true}, {0, 1, false}, {10, 2, false}, {15, 1, false}};
  // Minute and second must both match: 10:01 refreshes, while 10:02 and 15:01 do not, so a timer
  // ticking once a second refreshes once for each mark.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.minute) + ":" + std::to_string(c.second));
    ClearRequests();
    now_ = {2026, 12, 13, 12, c.minute, c.second};
    window_.info.selfRefreshTimer.Tick();
    // The profile comes before the stoves here, the reverse of the reads that follow a collect.
    const std::vector<std::string> expected =
        c.refresh ? std::vector<std::string>{"card_user_infoget", kShow} : std::vector<std::string>{};
    EXPECT_EQ(Endpoints(), expected);
  }
}

}  // namespace
}  // namespace tallowby::stoves
