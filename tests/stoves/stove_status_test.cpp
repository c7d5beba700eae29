// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_status.h"

#include "gamedata/game_context.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/pending_events.h"
#include "stoves/stove_answers.h"
#include "support/local_http_server.h"
#include "text/encoding.h"
#include "transport/game_request.h"
#include "transport/hosts.h"
#include "ui/main_window.h"

namespace tallowby::stoves {
namespace {

using ui::StoveColumn;

using text::Gb;

using testing::Answer;
using testing::Empty;
using testing::kNow;
using testing::Own;
using testing::Steal;
using testing::Stole;

using Cells = std::vector<std::string>;  // the 12 columns of one row

// Runs RefreshStoveStatus and ProbeFriendStove against a local HTTP server that replies with texts
// set by the tests, then checks the list, the typed rows in the state and the timer. A refresh
// posts the account's number, reads the answer and rebuilds list and rows line by line, letting
// pending events run before each examined line. Several tests hook into those events to refresh
// again or to empty the list in mid-fill. The server's handler runs on another thread, so served
// answers and recorded bodies are guarded by one mutex.
Cells RowCells(const ui::ListView& list, int row) {
  Cells cells;
  for (int column = StoveColumn::kIndex; column <= StoveColumn::kKind; ++column) cells.push_back(list.Cell(row, column));
  return cells;
}

class StoveStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<transport::testing::LocalHttpServer>([this](httplib::Server& s) {
      s.Post("/cgi-bin/card_stove_refinedcard_show", [this](const httplib::Request& request, httplib::Response& reply) {
        std::lock_guard lock(mutex_);
        bodies_.push_back(request.body);
        const auto opuin = request.get_param_value("opuin");
        // An account for which nothing was served gets an empty body, which a refresh treats as a
        // failed read.
        reply.set_content(answers_.count(opuin) ? answers_[opuin] : std::string(), "text/xml");
      });
    });
    // The address is known once the server exists, so this follows its construction and precedes
    // the first request.
    transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));
    catalogue_.SetCard(6, {Gb("火龙"), "2", "20"});
    catalogue_.SetCard(18, {Gb("水龙"), "2", "40"});
    catalogue_.SetCard(19, {Gb("土龙"), "3", "40"});  // theme 3 is not in the catalogue
    catalogue_.SetTheme(2, {Gb("龙族"), "0"});
    state_.session.qq = "10001";
  }

  // The hooks capture locals of the test body by reference; one left in place would refer to dead
  // variables after the test.
  void TearDown() override { runtime::SetPendingEventsHook({}); }

  // The lock is held just for the assignment, so a hook can change the answer in the middle of a
  // refresh and the nested request will get the new text.
  void Serve(const std::string& qq, std::string answer) {
    std::lock_guard lock(mutex_);
    answers_[qq] = std::move(answer);
  }

  std::vector<std::string> Bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

  void Refresh() { RefreshStoveStatus(window_.stove, context_); }
  ui::ListView& List() { return window_.stove.stoveList; }

  ui::MainWindow window_;
  gamedata::CardCatalogue catalogue_;
  // Built from the window's log and the catalogue, so it must be declared after both; state_ in
  // turn must follow it.
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  gamedata::GameState& state_ = context_.state;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> bodies_;
  // Declared last and therefore destroyed first, so the handler is gone before the mutex and the
  // containers it uses.
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
};

TEST_F(StoveStatusTest, FillsOneRowPerSlotLine) {
  Serve("10001", Answer({Own(1, kNow - 600, 2400, 6), Empty(2), Stole(kNow - 3700, 3600, 18), Steal(kNow - 100, 7200, 19)}));
  // Zero beforehand, so the 1000 at the end shows that the refresh set the timer.
  ASSERT_EQ(window_.stove.stoveTimer.Interval(), 0);
  Refresh();

  EXPECT_EQ(Bodies(), std::vector<std::string>{"opuin=10001&code=&r=&ver=1"});
  ASSERT_EQ(List().RowCount(), 4);
  // The seconds are 2400 - 600 = 1800, shown as 00:30:00. The empty slot below keeps its index,
  // slot, the name 空 and type "0", and leaves the other cells blank.
  EXPECT_EQ(RowCells(List(), 0),
            (Cells{"1", "1", Gb("火龙"), Gb("龙族"), "00:30:00", "6", "2", "1800", "0", "1", "", "0"}));
  EXPECT_EQ(RowCells(List(), 1), (Cells{"2", "2", Gb("空"), "", "", "", "", "", "", "0", "", ""}));
  // A friend's card gets 300 seconds more: 3600 + 300 - 3700 = 200, shown as 00:03:20.
  EXPECT_EQ(RowCells(List(), 2),
            (Cells{"3", "5", Gb("水龙(友)"), Gb("龙族"), "00:03:20", "18", "2", "200", "20002", "1", "", "1"}));
  // A theme id the catalogue does not hold shows an empty theme name.
  EXPECT_EQ(RowCells(List(), 3),
            (Cells{"4", "5", Gb("土龙(偷)"), "", "01:58:20", "19", "3", "7100", "30003", "1", "", "2"}));
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
}

TEST_F(StoveStatusTest, ARefreshStartedDuringTheFillShowsTheNewestAnswerOnce) {
  Serve("10001", Answer({Own(1, kNow - 600, 2400, 6), Empty(2), Empty(3), Empty(4), Stole(kNow - 3700, 3600, 18)}));
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    // Two rows means the outer fill is about to take its third line. The flag is needed because
    // the nested fill passes through two rows as well and would start yet another refresh.
    if (nested || List().RowCount() != 2) return;
    nested = true;
    Refresh();
  });
  Refresh();
  ASSERT_TRUE(nested);
  // The outer fill has to stop once the nested one has shown its answer; going on would append
  // slots 3 to 5 a second time.
  ASSERT_EQ(List().RowCount(), 5) << "no slot twice";
  for (int row = 0; row < 5; ++row) EXPECT_EQ(List().Cell(row, StoveColumn::kSlot), std::to_string(row + 1));
}

TEST_F(StoveStatusTest, TheTypedStovesAreTheRowsTheListShows) {
  const std::string answer =
      Answer({Own(1, kNow - 600, 2400, 6), Empty(2), Stole(kNow - 3901, 3600, 18), Steal(kNow - 100, 7200, 19)});
  Serve("10001", answer);
  Refresh();
  EXPECT_EQ(state_.stoves, ReadStoves(answer, catalogue_));
  ASSERT_EQ(List().RowCount(), 4);

  // A read that brings nothing is a fault of the peer, not empty stoves: both keep what was read
  // last (the cards refining go on counting down), and the timer waits before it asks again.
  Serve("10001", "");
  Refresh();
  EXPECT_EQ(List().RowCount(), 4);
  EXPECT_EQ(state_.stoves, ReadStoves(answer, catalogue_));
  // The empty body starts the retry pause, although the rows stay as they were.
  EXPECT_TRUE(context_.retryPause.Waiting());
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);

  // An answer that went through shows what it says again.
  Serve("10001", Answer({Empty(1)}));
  // A direct call like this one is not held back by the pause set above.
  Refresh();
  EXPECT_EQ(List().RowCount(), 1);
}

// A refresh run in the fill's events replaces the answer being shown; at every moment a handler
// could look, the typed rows and the list hold the same rows.
TEST_F(StoveStatusTest, ANestedRefreshLeavesListAndTypedRowsShowingTheNewerAnswer) {
  const std::string older = Answer({Own(1, kNow - 600, 2400, 6), Empty(2), Empty(3), Empty(4), Stole(kNow - 3700, 3600, 18)});
  const std::string newer = Answer({Own(1, kNow - 601, 600, 6), Own(2, kNow - 1, 600, 19)});
  Serve("10001", older);
  bool nested = false;
  std::vector<std::string> outOfStep;
  runtime::SetPendingEventsHook([&] {
    const auto rows = static_cast<int>(state_.stoves.rows.size());
    // The hook also runs during the request, before the rebuild, so this comparison covers the old
    // rows, the emptied list and the states in between.
    if (rows != List().RowCount()) outOfStep.push_back(std::to_string(rows) + " typed, " + std::to_string(List().RowCount()) + " shown");
    if (nested || rows != 2) return;
    nested = true;
    Serve("10001", newer);
    Refresh();
  });
  Refresh();
  ASSERT_TRUE(nested);
  // The streamed text is evaluated when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(outOfStep.empty()) << outOfStep.front();
  EXPECT_EQ(state_.stoves, ReadStoves(newer, catalogue_));
  ASSERT_EQ(List().RowCount(), 2);
  // The newer answer's first card is 601 seconds into a refine of 600, so it has -1 left and can
  // be taken; the older answer had it still counting.
  EXPECT_EQ(List().Cell(0, StoveColumn::kRemaining), Gb("请取卡"));
  EXPECT_EQ(List().Cell(1, StoveColumn::kCardId), "19");
}

// A read that fails inside the fill changes nothing: the fill goes on with the whole of its answer,
// in the list and the typed rows alike.
TEST_F(StoveStatusTest, AFailedNestedRefreshLeavesTheFillWhole) {
  const std::string answer = Answer({Own(1, kNow - 600, 2400, 6), Empty(2), Stole(kNow - 3700, 3600, 18)});
  Serve("10001", answer);
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    if (nested || List().RowCount() != 2) return;
    nested = true;
    // The nested read brings nothing to show. Unlike a successful one it must not stop the outer
    // fill, which still has the friend's line to add.
    Serve("10001", "");
    Refresh();
  });
  Refresh();
  ASSERT_TRUE(nested);
  ASSERT_EQ(List().RowCount(), 3);
  EXPECT_EQ(state_.stoves, ReadStoves(answer, catalogue_));
  EXPECT_EQ(List().Cell(2, StoveColumn::kCardId), "18");
  EXPECT_EQ(state_.stoves.serverTime, kNow);
}

// The remaining time is blank in two cases although the seconds are filled in: when the start
// equals the server time and when exactly 0 seconds are left. Below zero the cell says 请取卡. Hours
// do not wrap at a day: 360001 - 1 = 360000 seconds show as 100:00:00.
TEST_F(StoveStatusTest, RemainingTimeAndSecondsFollowTheServerClock) {
  const struct {
    const char* what;
    std::string line;
    std::string remaining;
    std::string time;
  } cases[] = {
      {"friend card counting", Stole(kNow - 3700, 3600, 18), "00:03:20", "200"},
      {"friend card ready after its extra five minutes", Stole(kNow - 3901, 3600, 18), Gb("请取卡"), "-1"},
      {"friend card exactly at its end", Stole(kNow - 3900, 3600, 18), "", "0"},
      {"own card just started", Own(1, kNow, 600, 6), "", "600"},
      {"own card exactly at its end", Own(1, kNow - 600, 600, 6), "", "0"},
      {"own card one second over", Own(1, kNow - 601, 600, 6), Gb("请取卡"), "-1"},
      {"own card one second in", Own(1, kNow - 1, 600, 6), "00:09:59", "599"},
      {"own card starting in the future", Own(1, kNow + 100, 600, 6), "00:11:40", "700"},
      {"card in a friend's stove has no extra time", Steal(kNow - 7201, 7200, 19), Gb("请取卡"), "-1"},
      {"long refine", Own(1, kNow - 1, 360001, 6), "100:00:00", "360000"},
  };
  for (const auto& c : cases) {
    Serve("10001", Answer({c.line}));
    Refresh();
    ASSERT_EQ(List().RowCount(), 1) << c.what;
    EXPECT_EQ(List().Cell(0, StoveColumn::kRemaining), c.remaining) << c.what;
    EXPECT_EQ(List().Cell(0, StoveColumn::kTime), c.time) << c.what;
  }
}

TEST_F(StoveStatusTest, OnlyLinesFourToSecondLastAreExamined) {
  const std::string own = Own(1, kNow - 1, 600, 6);
  // The order matters for the first case: an empty answer keeps the rows already shown, so it has
  // to come while the list is still empty.
  const struct {
    const char* what;
    std::string answer;
    int rows;
  } cases[] = {
      {"empty answer", "", 0},
      {"five lines", "<r currtime=\"1700000000\">\nb\nc\n" + own + "\n</QQHOME>", 0},
      {"six lines: line 4 is examined", "<r currtime=\"1700000000\">\nb\nc\n" + own + "\ne\nf", 1},
      {"slot on line 3 or on the last two lines", "<r currtime=\"1700000000\">\n" + own + "\n" + own + "\nx\n" +
                                                       own + "\n" + own, 0},
      {"no slot element at all", Answer({"<other slotid=\"1\"/>", " <card slotid=\"1\" id=\"6\" "}), 0},
      {"upper-case element names are not slot lines", Answer({"<CARD slotid=\"1\" id=\"6\" "}), 0},
      {"an error page", "<error code=\"-1000\" message=\"not logged in\"/>", 0},
  };
  for (const auto& c : cases) {
    Serve("10001", c.answer);
    Refresh();
    EXPECT_EQ(List().RowCount(), c.rows) << c.what;
    EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000) << c.what;
  }
}

// The note and the blank line use up numbers 1 and 3, so the two rows are numbered 2 and 4. The
// index column therefore cannot serve as a row position in the list.
TEST_F(StoveStatusTest, IndexCountsAnswerLinesNotRows) {
  Serve("10001", Answer({"<!-- note -->", Own(1, kNow - 1, 600, 6), "", Empty(3)}));
  Refresh();
  ASSERT_EQ(List().RowCount(), 2);
  EXPECT_EQ(List().Cell(0, StoveColumn::kIndex), "2");
  EXPECT_EQ(List().Cell(1, StoveColumn::kIndex), "4");
}

// An empty body keeps the old rows, but an answer that arrived without a readable time clears
// them. Each case first fills the list with one row so that the clearing can be seen.
TEST_F(StoveStatusTest, AnswerWithoutServerTimeLeavesTheListEmpty) {
  const std::string own = Own(1, kNow - 1, 600, 6);
  const struct {
    const char* what;
    std::string answer;
  } cases[] = {
      {"no currtime", Answer({own}, R"(time="1700000000")")},
      // The first currtime counts; nothing after it closes it with a quote and ">".
      {"currtime never closed", Answer({own}, "") + "\n<end currtime=\"1700000000\" />"},
  };
  for (const auto& c : cases) {
    Serve("10001", Answer({own}));
    Refresh();
    ASSERT_EQ(List().RowCount(), 1);
    // Reset so that the 1000 below must come from the second refresh.
    window_.stove.stoveTimer.SetInterval(0);

    Serve("10001", c.answer);
    Refresh();
    EXPECT_EQ(List().RowCount(), 0) << c.what;
    EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000) << c.what;
  }
}

// Attribute names match in any case, while element names must be in lower case. The seconds are
// 600 - 10 = 590.
TEST_F(StoveStatusTest, ServerTimeIsFoundInAnyCase) {
  Serve("10001", Answer({Own(1, kNow - 10, 600, 6)}, R"(CurrTime="1700000000")"));
  Refresh();
  ASSERT_EQ(List().RowCount(), 1);
  EXPECT_EQ(List().Cell(0, StoveColumn::kTime), "590");
}

// Numbers wrap at 32 bits and lose leading zeros: 3000000000 - 4294967296 = -1294967296,
// 4294967297 becomes 1, and "018" is read as decimal 18. A type that is no number becomes 0.
TEST_F(StoveStatusTest, ValuesPassThroughThirtyTwoBitNumbers) {
  const std::string line = "<stole slotid=\"05\" stoveid=\"9\" btime=\"" + std::to_string(kNow - 10) +
                           "\" times=\"100\" ID=\"018\" type=\"x\" opuin=\"3000000000\" flag=\"0\"></stole>";
  Serve("10001", Answer({line, Steal(kNow, 60, 19, "4294967297")}));
  Refresh();
  ASSERT_EQ(List().RowCount(), 2);
  EXPECT_EQ(List().Cell(0, StoveColumn::kSlot), "5");
  EXPECT_EQ(List().Cell(0, StoveColumn::kCardId), "18") << "id is found in any case, not inside slotid or stoveid";
  EXPECT_EQ(List().Cell(0, StoveColumn::kType), "0");
  EXPECT_EQ(List().Cell(0, StoveColumn::kOpuin), "-1294967296");
  EXPECT_EQ(List().Cell(1, StoveColumn::kOpuin), "1");
}

// An unknown card still gets its row with id and times; the names and the theme id stay blank. The
// mark (友) comes from the kind of line, so it stands alone when there is no name before it.
TEST_F(StoveStatusTest, CardOutsideTheCatalogueShowsEmptyNames) {
  Serve("10001", Answer({Own(1, kNow - 1, 600, 700), Stole(kNow - 1, 600, 601), Own(3, kNow - 1, 600, -4)}));
  Refresh();
  ASSERT_EQ(List().RowCount(), 3);
  EXPECT_EQ(RowCells(List(), 0), (Cells{"1", "1", "", "", "00:09:59", "700", "", "599", "0", "1", "", "0"}));
  EXPECT_EQ(List().Cell(1, StoveColumn::kCardName), Gb("(友)"));
  EXPECT_EQ(List().Cell(1, StoveColumn::kThemeName), "");
  EXPECT_EQ(List().Cell(2, StoveColumn::kCardName), "");
  EXPECT_EQ(List().Cell(2, StoveColumn::kCardId), "-4");
}

TEST_F(StoveStatusTest, EachRefreshRebuildsTheList) {
  Serve("10001", Answer({Own(1, kNow - 1, 600, 6), Empty(2)}));
  Refresh();
  // The mark belongs to the rows it was set on. The second refresh builds new ones, so it must be
  // gone from the cell and from the typed row.
  MarkCollectRefused(List(), state_.stoves, 0);
  Refresh();
  ASSERT_EQ(List().RowCount(), 2);
  EXPECT_EQ(List().Cell(0, StoveColumn::kQuka), "");
  EXPECT_FALSE(state_.stoves.rows.at(0).collectRefused);
}

TEST_F(StoveStatusTest, TypedQqNumberIsEncodedInTheBody) {
  // Unencoded, the "&x=1" would be read as a further key of the body. Nothing is served for this
  // number, as the request alone is checked.
  state_.session.qq = " 10001&x=1";
  Refresh();
  EXPECT_EQ(Bodies(), std::vector<std::string>{"opuin=%2010001%26x%3D1&code=&r=&ver=1"});
}

// The request lets events run too; a sentinel row, gone once the list is rebuilt, tells those
// calls from the ones of the rebuild.
class StoveRebuildEvents : public StoveStatusTest {
 protected:
  void SetUp() override {
    StoveStatusTest::SetUp();
    List().AppendRow("sentinel");
  }
  // Also true while the list is empty, since a cell of a row that is not there does not read
  // "sentinel"; the 0 seen in the first test below depends on this.
  bool Rebuilding() { return List().Cell(0, StoveColumn::kIndex) != "sentinel"; }
};

TEST_F(StoveRebuildEvents, RunBeforeEachExaminedLine) {
  Serve("10001", Answer({Own(1, kNow - 1, 600, 6), "<other/>", Empty(3)}));  // 8 lines: 3 examined
  std::vector<int> rowsSeen;
  runtime::SetPendingEventsHook([&] {
    if (Rebuilding()) rowsSeen.push_back(List().RowCount());
  });
  Refresh();
  // No row exists before the first line and one before the second. The third value is 1 again
  // because <other/> added nothing; the last slot is appended after that call.
  EXPECT_EQ(rowsSeen, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(List().RowCount(), 2);
}

TEST_F(StoveRebuildEvents, NestedHandlerEmptyingTheListCannotBreakTheRefresh) {
  Serve("10001", Answer({Own(1, kNow - 1, 600, 6), Empty(2), Stole(kNow - 1, 600, 18)}));
  int calls = 0;
  runtime::SetPendingEventsHook([&] {
    // The third call comes before the third examined line, when two rows are in the list, so the
    // fill has to append to a list that has become shorter than it left it.
    if (Rebuilding() && ++calls == 3) List().DeleteAllRows();
  });
  Refresh();
  ASSERT_EQ(List().RowCount(), 1);
  // The index stays 3 although this is now the sole row, because it counts answer lines. The
  // seconds are 600 + 300 - 1 = 899, shown as 00:14:59.
  EXPECT_EQ(RowCells(List(), 0),
            (Cells{"3", "5", Gb("水龙(友)"), Gb("龙族"), "00:14:59", "18", "2", "899", "20002", "1", "", "1"}));
  ASSERT_EQ(state_.stoves.rows.size(), 1u) << "the typed rows follow the list's rows";
  EXPECT_EQ(state_.stoves.rows[0].cardId, 18);
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
}

TEST_F(StoveStatusTest, CurrentStoveRowCopiesTheCollectingRow) {
  Serve("10001", Answer({Empty(1), Stole(kNow - 3901, 3600, 18)}));
  Refresh();
  const CurrentStoveRow friendRow = CurrentStoveRowFrom(state_.stoves, 1);
  EXPECT_EQ(friendRow.index, 1);
  EXPECT_EQ(friendRow.row.slot, 5);
  EXPECT_EQ(friendRow.row.opuin, "20002");
  EXPECT_EQ(friendRow.row.kind, gamedata::StoveRowKind::kFriendInOwnStove);
  EXPECT_TRUE(friendRow.row.ready);
  EXPECT_EQ(friendRow.row.cardId, 18);
  const CurrentStoveRow empty = CurrentStoveRowFrom(state_.stoves, 0);
  EXPECT_EQ(empty.index, 0);
  EXPECT_EQ(empty.row.slot, 1);
  EXPECT_EQ(empty.row.opuin, "");
  EXPECT_FALSE(empty.row.ready);
  EXPECT_TRUE(empty.row.Empty());
  // A position outside the rows, before the first or just past the last, gives a default row but
  // keeps the index that was asked for.
  EXPECT_EQ(CurrentStoveRowFrom(state_.stoves, -1), (CurrentStoveRow{{}, -1}));
  EXPECT_EQ(CurrentStoveRowFrom(state_.stoves, 2), (CurrentStoveRow{{}, 2}));
}

// The probe searches the raw text, case included, for a stole element in slot 5. It needs no
// server time and no line layout, so even a bare fragment counts as taken, while a steal element
// in slot 5 does not.
TEST_F(StoveStatusTest, ProbeSeesWhetherTheFriendsSlotFiveIsTaken) {
  const struct {
    const char* what;
    std::string answer;
    FriendSlot result;
  } cases[] = {
      {"no friend card", Answer({Own(1, kNow - 1, 600, 6), Empty(5)}), FriendSlot::kFree},
      {"friend cards in other slots only",
       Answer({"<stole slotid=\"4\" btime=\"1\" times=\"1\" id=\"6\" type=\"1\" opuin=\"2\" flag=\"0\"></stole>"}),
       FriendSlot::kFree},
      {"a friend card in slot 5", Answer({Own(1, kNow - 1, 600, 6), Stole(kNow - 1, 600, 18)}), FriendSlot::kTaken},
      {"the account's own card in somebody's stove does not count", Answer({Steal(kNow, 60, 19)}), FriendSlot::kFree},
      {"letter case counts", Answer({"<STOLE slotid=\"5\" id=\"6\" "}), FriendSlot::kFree},
      {"found anywhere in the answer", "<stole slotid=\"5\"", FriendSlot::kTaken},
      {"no answer", "", FriendSlot::kFree},
  };
  for (const auto& c : cases) {
    Serve("20002", c.answer);
    EXPECT_EQ(ProbeFriendStove("20002"), c.result) << c.what;
  }
  // The probe sends the same body as a refresh, with the friend's number in place of the account's
  // own.
  EXPECT_EQ(Bodies().back(), "opuin=20002&code=&r=&ver=1");
  EXPECT_EQ(List().RowCount(), 0) << "the probe does not touch the stove list";
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 0);
}

}  // namespace
}  // namespace tallowby::stoves
