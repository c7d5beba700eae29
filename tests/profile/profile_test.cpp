// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/profile.h"

#include "gamedata/game_context.h"
#include "gamedata/level_table.h"
#include "profile/profile_answers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

#include "support/local_http_server.h"
#include "runtime/pending_events.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/hosts.h"
#include "ui/main_window.h"

namespace tallowby::gamedata {
namespace {

using text::Gb;

using testing::ProfileAnswer;

// Runs RefreshProfile and RefreshBoxIndex against a local HTTP server and checks the window, the
// game state and the notices afterwards. Serve sets the canned answer and points the hosts at a
// new server; the refresh posts to it, and the test then reads labels, list cells and the typed
// rows in context_.state. Several tests install a pending-events hook, which runs in the middle of
// a refresh and so sees the half-filled lists. FromCells and FromTyped bring the two forms of a
// list to the same text pairs for comparison.
std::string Card(int slot, int id) { return testing::ProfileCard(slot, id); }

// Each row of a box list as its slot and card id texts: from the cells, and from the typed rows
// kept beside the list, which must show the same at every moment.
using ShownRows = std::vector<std::pair<std::string, std::string>>;

ShownRows FromCells(const ui::ListView& list) {
  ShownRows rows;
  for (int row = 0; row < list.RowCount(); ++row) {
    rows.emplace_back(list.Cell(row, ui::BoxColumn::kSlot), list.Cell(row, ui::BoxColumn::kCardId));
  }
  return rows;
}

// An empty slot gives "" rather than its id of 0 or -1, because the list leaves that cell blank.
ShownRows FromTyped(const std::vector<BoxSlot>& slots) {
  ShownRows rows;
  for (const BoxSlot& slot : slots) rows.emplace_back(text::Decimal(slot.slot), slot.Empty() ? "" : text::Decimal(slot.cardId));
  return rows;
}

// Holds the window, catalogue and context a refresh works on, fresh for each test. No server runs
// until a test calls Serve.
class ProfileTest : public ::testing::Test {
 protected:
  void Serve(std::string answer) {
    answer_ = std::move(answer);
    server_ = std::make_unique<transport::testing::LocalHttpServer>([this](httplib::Server& s) {
      // The handler reads answer_ at the time of each request, so a test can assign answer_ and
      // change the reply without starting another server.
      s.Post("/cgi-bin/card_user_infoget", [this](const httplib::Request& request, httplib::Response& response) {
        lastBody_ = request.body;
        response.set_content(answer_, "text/xml");
      });
    });
    // A second Serve replaces the server, so the hosts have to be set again to follow it.
    transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));
  }

  void SetUp() override {
    // Cards 5 and 9 both belong to theme 2. Card 700, used by some tests, is left out on purpose
    // of the lookups: it stands for an id the catalogue doesn't know.
    catalogue_.SetCard(5, {Gb("火龙"), "2", "10"});
    catalogue_.SetCard(9, {Gb("水龙"), "2", "40"});
    catalogue_.SetTheme(2, {Gb("龙族"), "0"});
    state_.session.qq = "10001";
    BuildLevelTable();
  }

  ProfilePages Pages() { return {window_.info, window_.boxes, window_.safeBox}; }

  ui::MainWindow window_;
  CardCatalogue catalogue_;
  // Built from window_ and catalogue_, so it must be declared after both; state_ below refers into
  // it in turn.
  GameContext context_{window_.info.activityLog, catalogue_};
  GameState& state_ = context_.state;
  std::string answer_;
  std::string lastBody_;
  // Declared last, so it is destroyed first, while the answer_ and lastBody_ its handler uses
  // still exist.
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
};

TEST_F(ProfileTest, FillsLabelsAndSortedBoxLists) {
  Serve(ProfileAnswer(Card(0, 5) + Card(1, 0) + Card(2, 9) + Card(3, -1) + Card(4, 700), Card(0, 9) + Card(1, 0)));
  RefreshProfile(Pages(), context_);

  EXPECT_EQ(lastBody_, "opuin=10001&field=1&code=&r=");
  EXPECT_EQ(window_.info.nickLabel.Caption(), Gb("中文ab") + "(10001)");
  EXPECT_EQ(window_.info.moneyLabel.Caption(), "1234");
  EXPECT_EQ(window_.info.levelLabel.Caption(), "7");  // as sent (not from experience)
  EXPECT_EQ(window_.info.expLabel.Caption(), "1800/7000");
  // Three of the five slots hold a card (ids 5, 9 and 700), and the 10 is the answer's slotnu. The
  // five slots sent don't set the size.
  EXPECT_EQ(window_.info.exchangeBoxLabel.Caption(), "3/10");
  EXPECT_EQ(window_.info.safeBoxLabel.Caption(), "1/20");
  EXPECT_EQ(window_.info.drawButton.Caption(), Gb("抽卡数：") + "5");
  EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "0");
  EXPECT_EQ(state_.profile.sex, "1");

  const ui::ListView& box = window_.boxes.exchangeBoxList;
  ASSERT_EQ(box.RowCount(), 5);
  // Highest card id first; an id outside the catalogue shows empty names; empty slots last.
  EXPECT_EQ(box.Cell(0, 0), "4");
  EXPECT_EQ(box.Cell(0, 1), "");
  EXPECT_EQ(box.Cell(0, 4), "700");
  // Card 9 from slot 2: the catalogue supplies its name, the 40 and theme 2, and the theme's own
  // entry supplies the theme name.
  EXPECT_EQ(box.Cell(1, 0), "2");
  EXPECT_EQ(box.Cell(1, 1), Gb("水龙"));
  EXPECT_EQ(box.Cell(1, 2), "40");
  EXPECT_EQ(box.Cell(1, 3), Gb("龙族"));
  EXPECT_EQ(box.Cell(1, 5), "2");
  EXPECT_EQ(box.Cell(2, 4), "5");
  // These are slots 1 and 3, sent with ids 0 and -1; both kinds of empty slot look the same in the
  // list.
  for (int row : {3, 4}) {
    EXPECT_EQ(box.Cell(row, 1), Gb("空"));
    EXPECT_EQ(box.Cell(row, 4), "");
  }
  EXPECT_EQ(window_.safeBox.safeBoxList.RowCount(), 2);
  EXPECT_EQ(window_.safeBox.safeBoxList.Cell(0, 4), "9");
}

TEST_F(ProfileTest, ARefreshStartedDuringTheFillShowsTheNewestAnswerOnce) {
  Serve(ProfileAnswer(Card(0, 5) + Card(1, 9) + Card(2, 5) + Card(3, 0), Card(0, 9) + Card(1, 5)));
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    // Two rows of four means the outer fill is half done. The flag is set before the nested
    // refresh because that one runs this hook too and would otherwise start another at its own
    // second row.
    if (nested || window_.boxes.exchangeBoxList.RowCount() != 2) return;
    nested = true;
    RefreshProfile(Pages(), context_);
  });
  RefreshProfile(Pages(), context_);
  runtime::SetPendingEventsHook({});
  // If the hook had never met a half-filled list, the checks below would pass without testing
  // anything.
  ASSERT_TRUE(nested);
  // Rows left over from the interrupted fill would push this above 4. The count of 3 further down
  // leaves out slot 3, which is empty.
  EXPECT_EQ(window_.boxes.exchangeBoxList.RowCount(), 4);
  EXPECT_EQ(window_.safeBox.safeBoxList.RowCount(), 2);
  EXPECT_EQ(state_.exchangeBoxCount, 3);
  EXPECT_EQ(window_.info.exchangeBoxLabel.Caption(), "3/10");
  EXPECT_EQ(FromTyped(state_.boxRows.exchange), FromCells(window_.boxes.exchangeBoxList));
  EXPECT_EQ(FromTyped(state_.boxRows.safe), FromCells(window_.safeBox.safeBoxList));
}

TEST_F(ProfileTest, TheTypedRowsShowWhatEachRowShowsThroughoutTheFillAndAfterTheSort) {
  Serve(ProfileAnswer(Card(0, 5) + Card(1, 0) + Card(2, 9) + Card(3, -1) + Card(4, 700), Card(0, 9) + Card(1, 0) + Card(2, 5)));
  const ui::ListView& exchange = window_.boxes.exchangeBoxList;
  const ui::ListView& safe = window_.safeBox.safeBoxList;
  int checks = 0;
  runtime::SetPendingEventsHook([&] {
    // Compared at every event, so a cell and its typed row must be updated with no event processed
    // in between.
    EXPECT_EQ(FromTyped(state_.boxRows.exchange), FromCells(exchange)) << "event " << checks;
    EXPECT_EQ(FromTyped(state_.boxRows.safe), FromCells(safe)) << "event " << checks;
    ++checks;
  });
  RefreshProfile(Pages(), context_);
  // The hook refers to locals of this test, so it is removed before they go out of scope.
  runtime::SetPendingEventsHook({});
  // Guards against a hook that hardly ran, which would leave the comparisons inside it unproven.
  EXPECT_GT(checks, 5);

  // Sorted by card id, highest first, the typed rows with them; each keeps its card's theme.
  ASSERT_EQ(FromCells(exchange), (ShownRows{{"4", "700"}, {"2", "9"}, {"0", "5"}, {"1", ""}, {"3", ""}}));
  EXPECT_EQ(FromTyped(state_.boxRows.exchange), FromCells(exchange));
  EXPECT_EQ(FromTyped(state_.boxRows.safe), FromCells(safe));
  // Row 1 after the sort is slot 2 with card 9 and theme 2. In the boxes, index 0 is still slot 0
  // with card 5.
  EXPECT_EQ(state_.boxRows.exchange[1], (BoxSlot{2, 9, 2, 0, 0}));
  EXPECT_EQ(state_.boxes.exchange[0], (BoxSlot{0, 5, 2, 0, 0})) << "the boxes themselves stay in answer order";
}

TEST_F(ProfileTest, ABoxIndexReadLeavesTheRowsTheListsShow) {
  Serve(ProfileAnswer(Card(0, 5) + Card(1, 9), Card(0, 9)));
  RefreshProfile(Pages(), context_);
  // A copy, taken before the index read, so it can't change along with the state.
  const BoxListRows shown = state_.boxRows;
  // Three slots against the two already shown, so the boxes and the list rows must now differ in
  // size.
  Serve(ProfileAnswer(Card(0, 0) + Card(1, 0) + Card(2, 5), ""));
  ASSERT_TRUE(RefreshBoxIndex(window_.analysis, context_));
  EXPECT_EQ(state_.boxes.exchange.size(), 3u) << "the boxes are what the index read";
  EXPECT_EQ(state_.boxRows, shown) << "the lists still show the profile read";
  EXPECT_EQ(FromTyped(state_.boxRows.exchange), FromCells(window_.boxes.exchangeBoxList));
}

// A draw goes by the draws left as the button shows them, so the count changes with the caption,
// once the fill is complete.
TEST_F(ProfileTest, TheDrawsLeftChangeWithTheDrawButton) {
  Serve(ProfileAnswer(Card(0, 5), ""));
  RefreshProfile(Pages(), context_);
  ASSERT_EQ(state_.profile.randchance, 5);
  std::string answer = ProfileAnswer(Card(0, 5) + Card(1, 9), Card(0, 9));
  // The text replaced is 14 characters long, and so is the new one; only the draws left change,
  // from 5 to 2.
  answer.replace(answer.find("randchance=\"5\""), 14, "randchance=\"2\"");
  Serve(answer);
  int checks = 0;
  runtime::SetPendingEventsHook([&] {
    ++checks;
    // Early events may see 5 in both places and later ones 2 in both, but a caption and a count
    // that disagree fail here.
    EXPECT_EQ(window_.info.drawButton.Caption(), Gb("抽卡数：") + text::Decimal(state_.profile.randchance));
  });
  RefreshProfile(Pages(), context_);
  runtime::SetPendingEventsHook({});
  EXPECT_GT(checks, 0);
  EXPECT_EQ(state_.profile.randchance, 2);
  EXPECT_EQ(window_.info.drawButton.Caption(), Gb("抽卡数：2"));
}

// A full box alone stops nothing, so a read that finds one raises no notice; the operation that
// stops for it does. A read that finds room clears the notice and says so.
TEST_F(ProfileTest, FullExchangeBoxSetsTheFlagAndRoomIsAnnounced) {
  int roomAnnounced = 0;
  const runtime::ScopedConnection room = context_.exchangeBoxHasRoom.Connect([&] { ++roomAnnounced; });
  std::string cards;
  for (int slot = 0; slot < 3; ++slot) cards += Card(slot, 5);
  // Three cards with slotnu 3 fill the box. The group's own max attribute still says 10, so the
  // 3/3 below shows that the size comes from slotnu.
  Serve(ProfileAnswer(cards, "", 3));
  RefreshProfile(Pages(), context_);
  EXPECT_EQ(window_.info.exchangeBoxLabel.Caption(), "3/3");
  EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "1");
  EXPECT_FALSE(context_.notices.Active(NoticeCause::kExchangeBoxFull));
  EXPECT_EQ(roomAnnounced, 0);

  // Raised by hand, in place of an operation that stopped for the full box, so that there is a
  // notice to clear.
  context_.notices.Raise(NoticeCause::kExchangeBoxFull);
  Serve(ProfileAnswer(Card(0, 5), "", 3));
  RefreshProfile(Pages(), context_);
  EXPECT_FALSE(context_.notices.Active(NoticeCause::kExchangeBoxFull)) << "room again clears it";
  EXPECT_EQ(roomAnnounced, 1);
}

// The service's own error and a cut-off answer carry the root but no boxes: shown, they would
// empty both lists and call the empty ExchangeBox full. Neither is an expired login.
TEST_F(ProfileTest, TheServicesErrorOrACutOffProfileChangesNothing) {
  Serve(ProfileAnswer(Card(0, 5) + Card(1, 0), ""));
  RefreshProfile(Pages(), context_);
  ASSERT_EQ(window_.boxes.exchangeBoxList.RowCount(), 2);
  const std::string full = ProfileAnswer(Card(0, 5) + Card(1, 9), "");
  // The first answer is a whole root element with an error code and no groups; the second is cut
  // at half its length, before either group is closed.
  for (const std::string& bad : {std::string(R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)"),
                                 full.substr(0, full.size() / 2)}) {
    // Emptied for each case, so the one-line check below counts what this refresh wrote and
    // nothing earlier.
    window_.info.activityLog.SetText("");
    Serve(bad);
    RefreshProfile(Pages(), context_);
    EXPECT_EQ(window_.boxes.exchangeBoxList.RowCount(), 2) << bad;
    // Still the count from the first answer, where slot 1 was empty. A partial read of the cut
    // answer, which has cards in both slots, could have made it 2.
    EXPECT_EQ(state_.exchangeBoxCount, 1) << bad;
    EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "0") << bad;
    const std::string log = window_.info.activityLog.Text();
    EXPECT_NE(log.find(Gb("[信息]读取帐号信息失败，请检查网络或重新登录。\r\n")), std::string::npos) << bad;
    // The first line break found is also the last two characters of the log, so there is a single
    // line.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "exactly one line";
    EXPECT_FALSE(context_.notices.Active(NoticeCause::kLoginExpired)) << bad;
  }
}

TEST_F(ProfileTest, AnAnswerWithoutProfileKeepsTheDisplayAndLogsOnce) {
  Serve(ProfileAnswer(Card(0, 5), ""));
  RefreshProfile(Pages(), context_);
  const std::string money = window_.info.moneyLabel.Caption();
  const int rows = window_.boxes.exchangeBoxList.RowCount();
  window_.info.activityLog.SetText("");

  // Assigned directly: the running server gives this reply to the next request.
  answer_ = R"(<error code="-1000" msg="not logged in"/>)";
  RefreshProfile(Pages(), context_);
  EXPECT_EQ(window_.info.moneyLabel.Caption(), money);
  EXPECT_EQ(window_.boxes.exchangeBoxList.RowCount(), rows);
  EXPECT_EQ(state_.profile.money, 1234);
  const std::string log = window_.info.activityLog.Text();
  EXPECT_NE(log.find(Gb("读取帐号信息失败")), std::string::npos);
  EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "exactly one line";
}

TEST_F(ProfileTest, AnAnswerWithoutRootRaisesLoginExpiredButNoAnswerDoesNot) {
  std::vector<NoticeCause> raised;
  runtime::ScopedConnection watch = context_.notices.raised.Connect([&](NoticeCause c) { raised.push_back(c); });
  Serve(R"(<error code="-1000" message="not logged in"/>)");
  RefreshProfile(Pages(), context_);
  // The second failure finds the notice already active, so raised must still hold one entry.
  RefreshProfile(Pages(), context_);
  EXPECT_EQ(raised, std::vector<NoticeCause>{NoticeCause::kLoginExpired}) << "once until it clears";

  Serve(ProfileAnswer(Card(0, 5), ""));
  RefreshProfile(Pages(), context_);
  EXPECT_FALSE(context_.notices.Active(NoticeCause::kLoginExpired)) << "a profile read clears it";

  // The service gone (no answer at all) is a network fault, not an expired login.
  server_.reset();
  // The hosts still name the port of the server just destroyed, so this request gets no answer.
  RefreshProfile(Pages(), context_);
  EXPECT_FALSE(context_.notices.Active(NoticeCause::kLoginExpired));
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(ProfileTest, BoxIndexListsExchangeSlotsThenSafeSlots) {
  Serve(ProfileAnswer(Card(0, 9) + Card(1, 0), Card(0, 5) + Card(1, 9)));
  EXPECT_TRUE(RefreshBoxIndex(window_.analysis, context_));
  // Same fields as the profile request, but without the trailing r.
  EXPECT_EQ(lastBody_, "opuin=10001&field=1&code=");
  const ui::ListView& index = window_.analysis.boxIndexList;
  ASSERT_EQ(index.RowCount(), 4);
  // The last column tells the boxes apart, 0 for exchange and 1 for safe, since slot numbers
  // repeat between them. Rows keep the answer's order, and an empty slot shows the word for empty
  // in the id and theme columns too, where the box list leaves the id blank.
  const std::vector<std::vector<std::string>> expected = {
      {"0", Gb("水龙"), "9", "2", "0"},
      {"1", Gb("空"), Gb("空"), Gb("空"), "0"},
      {"0", Gb("火龙"), "5", "2", "1"},
      {"1", Gb("水龙"), "9", "2", "1"},  // the same card in both boxes is listed twice
  };
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(index.Cell(row, column), expected[row][column]) << row << "," << column;
    }
  }
  EXPECT_EQ(window_.boxes.exchangeBoxList.RowCount(), 0) << "the box lists are not touched";
}

TEST_F(ProfileTest, TypedQqNumberIsEncodedInTheBody) {
  Serve(ProfileAnswer("", ""));
  // Unencoded, the '&' would end the opuin field and start a new one named x. The body must carry
  // %20, %26 and %3D instead, while the label shows the number as typed.
  state_.session.qq = " 10001&x=1";
  RefreshProfile(Pages(), context_);
  EXPECT_EQ(lastBody_, "opuin=%2010001%26x%3D1&field=1&code=&r=");
  EXPECT_EQ(window_.info.nickLabel.Caption(), Gb("中文ab") + "( 10001&x=1)");
}

}  // namespace
}  // namespace tallowby::gamedata
