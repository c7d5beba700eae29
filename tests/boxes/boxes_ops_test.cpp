// SPDX-License-Identifier: GPL-3.0-or-later
// Moving, selling and drawing cards, and reading the secondary accounts, against a tiny local
// service whose answers each case sets.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boxes/box_moves.h"
#include "boxes/boxes_controller.h"
#include "boxes/drawing.h"
#include "boxes/secondary_accounts.h"
#include "boxes/selling.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "profile/profile.h"
#include "profile/profile_answers.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "settings/scratch_dir.h"
#include "support/local_http_server.h"
#include "support/recorded_services.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/hosts.h"
#include "ui/main_window.h"

namespace tallowby::boxes {
namespace {

using text::Gb;
using ui::BoxColumn;
using ui::SecondaryColumn;

// Runs the box operations against an HTTP server inside the test, which returns the answers a case
// has set and keeps the request bodies by path. A case fills the lists with Fill, sets an answer,
// starts an operation and then compares the body sent, the log and the number of profile re-reads.
// The re-read is only counted, so the lists keep what Fill put there. Bodies and re-reads add up
// over the cases of a test, which is why the loops carry running totals. The pending-events hook
// plays what else happens while an operation scans or waits.
constexpr char kMovePath[] = "/cgi-bin/card_user_storage_exchange";
constexpr char kSellPath[] = "/cgi-bin/card_market_npc_sell";
constexpr char kDrawPath[] = "/cgi-bin/card_user_random_get";
constexpr char kProfilePath[] = "/cgi-bin/card_user_infoget";

class BoxesOps : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<transport::testing::LocalHttpServer>([this](httplib::Server& s) {
      for (const char* path : {kMovePath, kSellPath, kDrawPath, kProfilePath}) {
        s.Post(path, [this, path](const httplib::Request& q, httplib::Response& r) {
          // httplib calls the handlers on its own threads, so bodies_ is locked here and in
          // Bodies. The answers themselves are set by the test thread, so change them only between
          // requests and not while one is under way.
          std::lock_guard lock(mutex_);
          bodies_[path].push_back(q.body);
          r.set_content(AnswerFor(path, q.body), "text/plain");
        });
      }
    });
    transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));
    // Prices follow from the id, so expected values can be worked out: card 12 costs 12 % 7 * 10 =
    // 50 and card 30 costs 30 % 7 * 10 = 20. Ids above 600, such as 777 in the draw cases, are
    // unknown to the catalogue.
    for (int id = 1; id <= 600; ++id) catalogue_.SetCard(id, {Gb("卡") + std::to_string(id), "5", std::to_string(id % 7 * 10)});
    catalogue_.SetTheme(5, {Gb("星座物语"), "0"});
    catalogue_.SetTheme(9, {Gb("花园"), "0"});
    context_.state.session.qq = "10001";
    // Two of ten slots taken: by these counts there is room, so a test that wants a full box must
    // say so in the rows or in exchangeBoxCount.
    context_.state.profile.slotnu = 10;
    context_.state.exchangeBoxCount = 2;
    // Counts the re-read and leaves lists and state alone, so a case may select the same row again
    // after an operation.
    context_.refresh.profile = [this] { ++profileRefreshes_; };
  }

  // A secondary account's answer is chosen by its opuin.
  std::string AnswerFor(const std::string& path, const std::string& body) {
    if (path == kMovePath) return moveAnswer_;
    if (path == kSellPath) return sellAnswer_;
    if (path == kDrawPath) return drawAnswer_;
    // The name "opuin=" is six characters long, so "opuin=20002&field=1&code=" yields "20002".
    const auto opuin = body.substr(6, body.find('&') - 6);
    const auto found = secondaryAnswers_.find(opuin);
    // An account without a prepared answer gets an error code and no cards, which is how the
    // unknown account 40004 is played.
    return found == secondaryAnswers_.end() ? std::string(R"(<QQHOME code="-1"/>)") : found->second;
  }

  // Hands out a copy made under the lock, so the caller can look at it while the server goes on. A
  // path that was not requested gives an empty list.
  std::vector<std::string> Bodies(const std::string& path) {
    std::lock_guard lock(mutex_);
    return bodies_[path];
  }
  std::size_t ProfileReads() const { return profileRefreshes_; }

  // Rows of {slot, card id}, in the list and in the typed rows beside it, as the profile fill
  // leaves them; an empty id is an empty slot. A row without a slot number (it can only come
  // last) is the list's alone: the typed rows do not hold it.
  void Fill(ui::ListView& list, const std::vector<std::pair<std::string, std::string>>& rows) {
    // The list's address tells which typed rows belong to it; any list other than the ExchangeBox
    // fills the SafeBox rows.
    std::vector<gamedata::BoxSlot>& typed =
        &list == &exchangeBox() ? context_.state.boxRows.exchange : context_.state.boxRows.safe;
    list.DeleteAllRows();
    typed.clear();
    for (const auto& [slot, id] : rows) {
      const int row = list.AppendRow(slot);
      list.SetCell(row, BoxColumn::kName, id.empty() ? Gb("空") : Gb("卡") + id);
      list.SetCell(row, BoxColumn::kCardId, id);
      // An empty slot has an empty id cell in the list but the card id -1 in the typed rows.
      if (!slot.empty()) typed.push_back({text::ToInt64(slot), id.empty() ? -1 : text::ToInt64(id)});
    }
  }

  std::string Log() const { return window_.info.activityLog.Text(); }
  // Builds an expected log entry. The stamp is the constant 07:08:09, so the clock the log uses
  // must stand still in these tests.
  static std::string Line(const std::string& utf8) { return "[07:08:09]" + Gb(utf8); }

  ui::ListView& exchangeBox() { return window_.boxes.exchangeBoxList; }
  ui::ListView& safeBox() { return window_.safeBox.safeBoxList; }

  std::string moveAnswer_, sellAnswer_, drawAnswer_;
  std::map<std::string, std::string> secondaryAnswers_;
  ::tallowby::testing::RecordedServices services_;
  // A short name for the messages inside services_, which must therefore be declared before it.
  std::vector<::tallowby::testing::RecordedServices::Message>& messages_ = services_.messages;

  ui::MainWindow window_;
  gamedata::CardCatalogue catalogue_;
  // Built from the window's log and the catalogue, so both have to stay above it.
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  // The operations' re-reads are counted here; what a re-read shows is the profile area's own
  // business, tested end to end.
  std::size_t profileRefreshes_ = 0;

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> bodies_;
  // Declared last so that it is destroyed first, while the mutex, the bodies and the answers its
  // handlers use still exist.
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
};

// ---- moves ----

TEST_F(BoxesOps, AMoveTakesTheSelectedSourceCardIntoTheFirstEmptyDestinationSlot) {
  // src and dest are slot numbers, not rows: in the first case source row 1 shows slot 7 and the
  // first empty destination row shows slot 2. type is 0 towards the SafeBox and 1 towards the
  // ExchangeBox.
  const struct {
    const char* what;
    bool toSafeBox;
    std::vector<std::pair<std::string, std::string>> exchange, safe;
    int selected;  // row of the source list
    // nullopt means that no request may go out.
    std::optional<std::string> body;
  } cases[] = {
      {"to the SafeBox", true, {{"4", "101"}, {"7", "102"}}, {{"0", "201"}, {"2", ""}, {"5", ""}}, 1,
       "uin=10001&type=0&src=7&dest=2"},
      {"to the ExchangeBox", false, {{"4", "101"}, {"9", ""}}, {{"0", "201"}, {"3", "202"}}, 1,
       "uin=10001&type=1&src=3&dest=9"},
      {"into an empty box's first row", false, {{"0", ""}, {"1", ""}}, {{"6", "201"}}, 0,
       "uin=10001&type=1&src=6&dest=0"},
      {"an empty source slot gets nothing", true, {{"4", ""}}, {{"1", ""}}, 0, std::nullopt},
      {"no selection gets nothing", true, {{"4", "101"}}, {{"1", ""}}, -1, std::nullopt},
      {"a destination row without a slot number gets nothing", true, {{"4", "101"}}, {{"", ""}}, 0, std::nullopt},
      {"from an empty SafeBox slot: nothing", false, {{"4", ""}}, {{"3", ""}}, 0, std::nullopt},
      {"a full SafeBox gets nothing", true, {{"4", "101"}}, {{"0", "201"}, {"1", "202"}}, 0, std::nullopt},
      {"a full ExchangeBox gets nothing", false, {{"4", "101"}}, {{"0", "201"}}, 0, std::nullopt},
  };
  // An answer of 155 bytes is a refusal, so the sent moves neither log nor re-read, and both
  // checks after the loop can cover all cases at once.
  moveAnswer_ = std::string(155, 'r');
  std::size_t sent = 0;
  for (const auto& c : cases) {
    Fill(exchangeBox(), c.exchange);
    Fill(safeBox(), c.safe);
    (c.toSafeBox ? exchangeBox() : safeBox()).Select(c.selected);
    (c.toSafeBox ? MoveToSafeBox : MoveToExchangeBox)(window_.boxes, window_.safeBox, context_);
    const auto bodies = Bodies(kMovePath);
    if (c.body) ++sent;
    // The bodies of earlier cases are still there, so an unsent move shows as an unchanged total.
    // The last body is compared only when this case sent one; otherwise it would belong to an
    // earlier case.
    ASSERT_EQ(bodies.size(), sent) << c.what;
    if (c.body) {
      EXPECT_EQ(bodies.back(), *c.body) << c.what;
    }
  }
  EXPECT_EQ(Log(), "") << "moves write no line";
  EXPECT_EQ(ProfileReads(), 0u) << "neither a refusal nor an unsent move re-reads the boxes";
}

// Only an answer that says the card moved re-reads the boxes. The refusal (its length in raw bytes)
// changes nothing and says nothing; any other answer says what came back.
TEST_F(BoxesOps, OnlyAnAnswerThatSaysTheCardMovedReReadsTheBoxes) {
  // 155 bytes as sent: a converted answer would be 52 characters shorter.
  std::string chinese;
  while (chinese.size() < 153) chinese += "中";  // three bytes each in UTF-8
  // What follows this prefix depends on the answer: that none came, the number of blank bytes, the
  // text of its message, or the raw text when it was cut off.
  const std::string failed = "[移卡失败]卡片没有放入保险箱，";
  const struct {
    std::string answer;
    std::size_t reads;
    std::string line;  // UTF-8, without its time stamp and line end
  } cases[] = {
      {std::string(155, ' '), 0, ""},
      {chinese + "ab", 0, ""},
      {R"(<QQHOME code="0" message="移动成功"><card id="101" src="4" dest="1" from="0"/></QQHOME>)", 1, ""},
      {"", 0, failed + "服务器没有回答"},
      {std::string(67, ' '), 0, failed + "服务器回答了67字节空白"},
      {std::string(156, ' '), 0, failed + "服务器回答了156字节空白"},
      {R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)", 0, failed + "服务器回答：服务器忙，请稍后再试"},
      {R"(<QQHOME code="0" message="移动成功"><card id="101" sr)", 0,
       failed + R"(服务器的回答不完整：<QQHOME code="0" message="移动成功"><card id="101" sr)"},
  };
  // Running total of the expected re-reads; each case adds 0 or 1, since the counter isn't reset
  // between cases.
  std::size_t reads = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    moveAnswer_ = c.answer;
    Fill(exchangeBox(), {{"4", "101"}});
    Fill(safeBox(), {{"1", ""}});
    exchangeBox().Select(0);
    MoveToSafeBox(window_.boxes, window_.safeBox, context_);
    reads += c.reads;
    EXPECT_EQ(ProfileReads(), reads) << c.answer;
    EXPECT_EQ(Log(), c.line.empty() ? "" : Line(c.line + "\r\n")) << c.answer;
  }
}

TEST_F(BoxesOps, OnlyTheDestinationIsScannedWithEventsBeforeEachRow) {
  Fill(exchangeBox(), {{"4", "101"}, {"7", "102"}, {"8", "103"}, {"9", "104"}});
  Fill(safeBox(), {{"0", "201"}, {"1", "202"}, {"2", ""}, {"3", ""}});
  exchangeBox().Select(0);
  int events = 0;
  // The hook is called whenever the code lets pending events run. It refers to a local variable,
  // so it has to be cleared again before the test ends.
  runtime::SetPendingEventsHook([&] { ++events; });
  moveAnswer_ = std::string(155, ' ');
  MoveToSafeBox(window_.boxes, window_.safeBox, context_);
  runtime::SetPendingEventsHook({});
  ASSERT_EQ(Bodies(kMovePath).size(), 1u);
  // Three rows up to the first empty one, then the request's own waits.
  EXPECT_GE(events, 3);

  // A refresh that empties the destination during the scan: the rows it removed are not read.
  Fill(safeBox(), {{"0", "201"}, {"1", ""}});
  // The list shrinks to nothing while it is being scanned. The move has to look at the row count
  // again after the events, and with no empty row found it sends nothing, so the count below stays
  // 1.
  runtime::SetPendingEventsHook([&] { safeBox().DeleteAllRows(); });
  MoveToSafeBox(window_.boxes, window_.safeBox, context_);
  runtime::SetPendingEventsHook({});
  EXPECT_EQ(Bodies(kMovePath).size(), 1u);
}

TEST_F(BoxesOps, FormValuesArePercentEncodedAndDigitsStayAsTheyAre) {
  // Sent as it is, this value would end the uin field and add a second type field. Encoded, &
  // becomes %26 and = becomes %3D, and the whole text stays one value.
  context_.state.session.qq = "1&type=1";
  Fill(exchangeBox(), {{"4", "101"}});
  Fill(safeBox(), {{"1", ""}});
  exchangeBox().Select(0);
  MoveToSafeBox(window_.boxes, window_.safeBox, context_);
  ASSERT_EQ(Bodies(kMovePath).size(), 1u);
  EXPECT_EQ(Bodies(kMovePath)[0], "uin=1%26type%3D1&type=0&src=4&dest=1");
}

// The chosen row is read once the scan of the destination is over: a refresh run in its events
// has replaced the rows by then, and the move takes what the row shows now.
TEST_F(BoxesOps, AMoveTakesWhatTheChosenRowShowsAfterARefreshReplacedTheRows) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> refreshed;
    // The row selected in the refreshed list; it is row 1 again, but now with other contents or
    // none.
    int reselected;
    std::optional<std::string> body;
  } cases[] = {
      {"another card in the row", {{"5", "103"}, {"8", "104"}}, 1, "uin=10001&type=0&src=8&dest=1"},
      {"the row now an empty slot", {{"5", "103"}, {"8", ""}}, 1, std::nullopt},
      {"the row gone", {{"5", "103"}}, 1, std::nullopt},
  };
  moveAnswer_ = std::string(155, ' ');
  std::size_t sent = 0;
  for (const auto& c : cases) {
    // The move starts with row 1, which shows slot 7. In the first case the refresh puts slot 8
    // there, so src must be 8; a slot remembered from the start would send 7.
    Fill(exchangeBox(), {{"4", "101"}, {"7", "102"}});
    Fill(safeBox(), {{"0", "201"}, {"1", ""}});
    exchangeBox().Select(1);
    bool refreshed = false;
    runtime::SetPendingEventsHook([&] {
      // Events run before each scanned row and again during the request. The flag lets the refresh
      // happen once, at the first of them, while the destination is still being scanned.
      if (refreshed) return;
      refreshed = true;
      Fill(exchangeBox(), c.refreshed);
      exchangeBox().Select(c.reselected);
    });
    MoveToSafeBox(window_.boxes, window_.safeBox, context_);
    runtime::SetPendingEventsHook({});
    const auto bodies = Bodies(kMovePath);
    if (c.body) ++sent;
    ASSERT_EQ(bodies.size(), sent) << c.what;
    if (c.body) {
      EXPECT_EQ(bodies.back(), *c.body) << c.what;
    }
  }
}

// ---- selling ----

// The lists show the last profile read; a box index read (refining's) since then changes the
// boxes, not what the rows show, and a sale sells the card its row shows.
TEST_F(BoxesOps, ASaleSellsWhatTheRowShowsAfterABoxIndexReadChangedTheBoxes) {
  const gamedata::ProfilePages pages{window_.info, window_.boxes, window_.safeBox};
  // The answers are written in UTF-8 here but the reader expects the service's encoding, so they
  // are converted first.
  const auto read = [](const std::string& utf8) { return gamedata::ReadProfileAnswer(text::Utf8ToGb18030(utf8)); };
  gamedata::ShowProfile(pages,
                        read(gamedata::testing::ProfileAnswer(
                            gamedata::testing::ProfileCard(0, 12) + gamedata::testing::ProfileCard(1, 0) +
                                gamedata::testing::ProfileCard(2, 30),
                            "")),
                        context_.state, catalogue_);
  // RefreshBoxIndex asks for the player's own profile, so the answer is stored under 10001. It
  // differs from the one shown: slot 0 is now empty and slot 2 holds card 40.
  secondaryAnswers_["10001"] = gamedata::testing::ProfileAnswer(
      gamedata::testing::ProfileCard(0, 0) + gamedata::testing::ProfileCard(1, 0) + gamedata::testing::ProfileCard(2, 40), "");
  ASSERT_TRUE(gamedata::RefreshBoxIndex(window_.analysis, context_));
  // Makes sure that state and list really disagree: the state has slot 0 empty while the list
  // still shows card 12 there. Without this the sale below would prove nothing.
  ASSERT_EQ(context_.state.boxes.exchange[0].cardId, 0);

  sellAnswer_ = R"(<QQHOME code="0" money="560" earn="50" id="12"/>)";
  exchangeBox().Select(1);  // sorted by card id: 30, 12, empty
  SellSelected(window_.boxes, context_);
  // slot_no is the slot of the row showing card 12, not the row number 1.
  EXPECT_EQ(Bodies(kSellPath), std::vector<std::string>{"uin=10001&slot_no=0&type=0"});
  EXPECT_EQ(Log(), Line("[卖卡]卖掉【卡12】卡片获得50金币\r\n"));
}

// A sale that went through and the service's "not found" each give their line and re-read the
// boxes; any other answer says what came back and re-reads nothing.
TEST_F(BoxesOps, ASaleLogsWhatTheServiceSaidAndReReadsTheBoxesOnlyWhenItAnswered) {
  // Card 12 has the price 50 in the catalogue and the paid answer carries earn="50", so the amount
  // in this line agrees with both.
  const std::string paid = Line("[卖卡]卖掉【卡12】卡片获得50金币\r\n");
  const std::string notFound = Line("[卖卡]找不到相应的记录。\r\n");
  const std::string failed = "[卖卡失败]没有卖掉【卡12】卡片，";
  // The word money alone doesn't make a sale: it also stands in the message of code -1, in the
  // answer cut off after money="5 and in the bare "message money", and each of these is logged as
  // a failure.
  const struct {
    std::string answer;
    std::string log;
    bool read;
  } cases[] = {
      {R"(<QQHOME code="0" money="560" earn="50" id="12"/>)", paid, true},
      {R"(<QQHOME code="-1501" message="找不到相应的记录   "/>)", notFound, true},
      {R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)", Line(failed + "服务器回答：服务器忙，请稍后再试\r\n"), false},
      {R"(<QQHOME code="-1" message="money is short"/>)", Line(failed + "服务器回答：money is short\r\n"), false},
      {R"(<QQHOME code="0" money="5)", Line(failed + R"(服务器的回答不完整：<QQHOME code="0" money="5)" "\r\n"), false},
      {"message money", Line(failed + "服务器回答：message money\r\n"), false},
      {"", Line(failed + "服务器没有回答\r\n"), false},
  };
  // Filled once for all cases, because the counted re-read leaves the rows alone; only the
  // selection is set again each time.
  Fill(exchangeBox(), {{"4", "101"}, {"7", "12"}});
  std::size_t reads = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    sellAnswer_ = c.answer;
    exchangeBox().Select(1);
    SellSelected(window_.boxes, context_);
    EXPECT_EQ(Bodies(kSellPath).back(), "uin=10001&slot_no=7&type=0");
    EXPECT_EQ(Log(), c.log) << c.answer;
    // Adds the case's flag as 0 or 1 and compares with the new total in one step.
    EXPECT_EQ(ProfileReads(), reads += c.read) << c.answer;
  }
}

TEST_F(BoxesOps, NoSaleWithoutASelectedCard) {
  Fill(exchangeBox(), {{"4", "101"}, {"7", ""}});
  // -1 is no selection; row 1 is slot 7, which is empty.
  for (const int row : {-1, 1}) {
    exchangeBox().Select(row);
    SellSelected(window_.boxes, context_);
  }
  EXPECT_TRUE(Bodies(kSellPath).empty());
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ProfileReads(), 0u);
}

// ---- drawing ----

TEST_F(BoxesOps, ADrawGoesIntoTheFirstEmptySlotAndLogsWhatCameOfIt) {
  const std::string drawnOf = R"(<QQHOME code="0" randchance="4"><card id="123" slot="2"/></QQHOME>)";
  std::string longChinese;
  while (longChinese.size() < 160) longChinese += "中";  // 162 raw bytes, 108 converted
  // The boxes are read again after a drawn card, after an answer of 160 bytes or more, and after a
  // finished draw that names no card. An answer that doesn't say the draw was done changes nothing
  // and is only logged.
  const struct {
    std::string answer;
    std::string line;  // UTF-8
    bool read;         // the boxes are read again
  } cases[] = {
      {drawnOf, "[抽卡]成功抽取【卡123】卡片一张\r\n", true},
      {std::string(160, ' '), "[抽卡失败]请检查换卡箱是否有空间及网络延时。。。\r\n", true},
      {longChinese, "[抽卡失败]请检查换卡箱是否有空间及网络延时。。。\r\n", true},
      {R"(<QQHOME code="0" randchance="4"><card id="777" slot="2"/></QQHOME>)",
       "[抽卡]成功抽取卡片一张，卡片ID777不在卡片资料中\r\n", true},
      {R"(<QQHOME code="0" randchance="4"/>)", "[抽卡失败]没有读到抽到的卡片，请刷新换卡箱查看。\r\n", true},
      {"", "[抽卡失败]没有抽到卡片，服务器没有回答\r\n", false},
      {R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)", "[抽卡失败]没有抽到卡片，服务器回答：服务器忙，请稍后再试\r\n",
       false},
      {R"(<card id="777" slot="2"/>)", "[抽卡失败]没有抽到卡片，服务器回答：<card id=\"777\" slot=\"2\"/>\r\n", false},
      {R"(<QQHOME code="0" randchance="4"><card id="123" slot="2")",
       R"([抽卡失败]没有抽到卡片，服务器的回答不完整：<QQHOME code="0" randchance="4"><card id="123" slot="2")" "\r\n", false},
  };
  // Slot 2 is expected in every request: slot 5 is taken, and 2 comes before the other empty slot,
  // 8, in list order.
  Fill(exchangeBox(), {{"5", "101"}, {"2", ""}, {"8", ""}});
  // The number never goes down, as the re-read that would update it is only counted, so it is
  // enough for every case.
  context_.state.profile.randchance = 3;
  std::size_t reads = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    drawAnswer_ = c.answer;
    DrawCard(window_.boxes, context_);
    EXPECT_EQ(Bodies(kDrawPath).back(), "iSlotNo=2");
    EXPECT_EQ(Log(), Line(c.line)) << c.answer;
    EXPECT_EQ(ProfileReads(), reads += c.read) << c.answer;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BoxesOps, ADrawIntoARowWithoutASlotNumberSendsNothing) {
  // The only empty row has no slot number to send. Draws are left and the counts show room, so
  // neither of the other reasons can stop this draw; unlike those, this one doesn't re-read the
  // boxes.
  Fill(exchangeBox(), {{"5", "101"}, {"", ""}});
  context_.state.profile.randchance = 3;
  DrawCard(window_.boxes, context_);
  EXPECT_TRUE(Bodies(kDrawPath).empty());
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ProfileReads(), 0u);
}

TEST_F(BoxesOps, ADrawThatCannotBeSentSendsNothingAndStillReReadsTheBoxes) {
  const std::string fullLine = Line("[抽卡失败]你的换卡区已经满了请先清理...\r\n");
  // A box counts as full either when the list has no empty row, even with 2 of 10 slots taken, or
  // when the profile's count reaches 10, even with an empty row. Fullness is checked before the
  // draws: the last case has neither room nor draws and gets only the log line.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> rows;
    std::int64_t occupied;  // against 10 slots
    std::int64_t draws;     // left, as the profile and the draw button show them
    std::string log;
    bool message;
  } cases[] = {
      {"no empty row", {{"1", "101"}, {"2", "102"}}, 2, 3, fullLine, false},
      {"the profile says full", {{"1", "101"}, {"2", ""}}, 10, 3, fullLine, false},
      {"no draws left", {{"1", ""}}, 0, 0, "", true},
      {"fewer than none", {{"1", ""}}, 0, -1, "", true},
      {"a full box wins over no draws", {{"1", "101"}}, 1, 0, fullLine, false},
  };
  std::size_t reads = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    messages_.clear();
    Fill(exchangeBox(), c.rows);
    context_.state.exchangeBoxCount = c.occupied;
    context_.state.profile.randchance = c.draws;
    DrawCard(window_.boxes, context_);
    EXPECT_TRUE(Bodies(kDrawPath).empty()) << c.what;
    EXPECT_EQ(Log(), c.log) << c.what;
    // An ASSERT, because the lines below read the first message and there must be one.
    ASSERT_EQ(messages_.size(), c.message ? 1u : 0u) << c.what;
    if (c.message) {
      EXPECT_EQ(messages_[0].text, Gb("剩余抽卡次数小于1"));
      EXPECT_EQ(messages_[0].title, "");
    }
    // Every case adds one re-read although nothing was sent.
    EXPECT_EQ(ProfileReads(), ++reads) << c.what;
  }
}

// A draw started while a profile read fills the lists goes by the draws the button still shows.
TEST_F(BoxesOps, ADrawDuringAProfileFillGoesByTheDrawsTheButtonShows) {
  const gamedata::ProfilePages pages{window_.info, window_.boxes, window_.safeBox};
  std::string answer = gamedata::testing::ProfileAnswer(gamedata::testing::ProfileCard(0, 5), "");
  // The prepared answer offers 5 draws. The text randchance="5" is 14 characters long, and the
  // replacement has the same length.
  answer.replace(answer.find("randchance=\"5\""), 14, "randchance=\"0\"");
  gamedata::ShowProfile(pages, gamedata::ReadProfileAnswer(text::Utf8ToGb18030(answer)), context_.state, catalogue_);
  ASSERT_EQ(window_.info.drawButton.Caption(), Gb("抽卡数：0"));

  // The second profile brings 5 draws, an empty slot 0 and card 5 in slot 1. While it is being
  // shown, the button still carries the 0 of the first.
  const std::string refilled =
      gamedata::testing::ProfileAnswer(gamedata::testing::ProfileCard(0, 0) + gamedata::testing::ProfileCard(1, 5), "");
  bool drew = false;
  runtime::SetPendingEventsHook([&] {
    // Once the empty slot is listed, so that only the draws left can stop the draw.
    if (drew || exchangeBox().RowCount() < 2) return;
    // Set before DrawCard, because events that run inside the draw would otherwise start another
    // one from this hook.
    drew = true;
    DrawCard(window_.boxes, context_);
  });
  gamedata::ShowProfile(pages, gamedata::ReadProfileAnswer(text::Utf8ToGb18030(refilled)), context_.state, catalogue_);
  runtime::SetPendingEventsHook({});
  ASSERT_TRUE(drew);
  // The draw was stopped by the 0 on the button, although the profile being shown already says 5.
  EXPECT_TRUE(Bodies(kDrawPath).empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Gb("剩余抽卡次数小于1"));

  // Once the fill is over the caption says 5, and the same call now sends a draw for the empty
  // slot 0.
  ASSERT_EQ(window_.info.drawButton.Caption(), Gb("抽卡数：5"));
  drawAnswer_ = R"(<QQHOME code="0" randchance="4"><card id="123" slot="0"/></QQHOME>)";
  DrawCard(window_.boxes, context_);
  EXPECT_EQ(Bodies(kDrawPath), std::vector<std::string>{"iSlotNo=0"});
}

// ---- the controller ----

TEST_F(BoxesOps, TheMenusAndButtonsStartTheirOperationsOneAtATime) {
  BoxesController controller(window_.info, window_.boxes, window_.safeBox, window_.secondary, context_);
  Fill(exchangeBox(), {{"4", "101"}, {"7", ""}});
  Fill(safeBox(), {{"0", "201"}, {"1", ""}});
  exchangeBox().Select(0);
  safeBox().Select(0);
  context_.state.profile.randchance = 3;
  // Refused moves leave the rows as filled, so the second move can be worked out from the lists
  // above: SafeBox slot 0 goes to slot 7, the first empty one of the ExchangeBox.
  moveAnswer_ = std::string(155, ' ');

  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kMoveToSafeBox);
  window_.safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
  EXPECT_EQ(Bodies(kMovePath), (std::vector<std::string>{"uin=10001&type=0&src=4&dest=1", "uin=10001&type=1&src=0&dest=7"}));
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kDraw);
  window_.info.drawButton.Click();
  // One draw from the menu item and one from the button: both lead to the same operation.
  EXPECT_EQ(Bodies(kDrawPath).size(), 2u);

  // A second sale chosen while the first one's request waits is not sent.
  int nested = 0;
  runtime::SetPendingEventsHook([&] {
    // Only the first run of events chooses the item again, which falls inside the outer sale. The
    // single body afterwards shows that the second choice was dropped, not kept for later.
    if (nested++ == 0) window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  });
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  runtime::SetPendingEventsHook({});
  EXPECT_EQ(Bodies(kSellPath).size(), 1u);
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  EXPECT_EQ(Bodies(kSellPath).size(), 2u) << "the guard ends with the operation";

  // Items without an operation do nothing.
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellAll);
  window_.secondary.friendMenu.Choose(ui::FriendMenuItem::kExchangeWithFriend);
  // Still the two sales from before: the item for selling all sent nothing.
  EXPECT_EQ(Bodies(kSellPath).size(), 2u);

  int popups = 0;
  // Declared after popups so that the connection ends before the counter it refers to.
  const runtime::ScopedConnection popup = window_.secondary.friendMenu.popupRequested.Connect([&] { ++popups; });
  // Row -1 is a click beside the rows; the menu must open there too.
  window_.secondary.secondaryList.RightClick(-1);
  EXPECT_EQ(popups, 1);
}

// ---- secondary accounts ----

class SecondaryAccounts : public BoxesOps {
 protected:
  void SetUp() override {
    BoxesOps::SetUp();
    // WriteSetting, which SetAccounts calls, needs the settings file; it lies in a scratch
    // directory, so each test starts without stored accounts.
    context_.settings.emplace(dir_.Path(), "10001");
    // Slots 0 and 1 hold the ids 0 and -1, both of which mean empty, so this account yields two
    // rows: card 17 and card 12.
    secondaryAnswers_["20002"] = Answer("5,0,0,0", Card(3, 17) + Card(0, 0) + Card(4, 12) + Card(1, -1));
    secondaryAnswers_["30003"] = Answer("0,0,0,0", Card(2, 30));
  }

  void SetAccounts(const std::string& value) { ASSERT_TRUE(context_.WriteSetting(settings::keys::kSecondaryAccounts, value)); }

  static std::string Answer(const std::string& exch, const std::string& cards) {
    std::string tag = R"(<cardGroup location="0" cur="2" max="10" exch=")" + exch + R"(">)";
    // Pads a short tag with blanks to 55 characters; taking the larger size keeps resize from
    // cutting a longer one. With exch 5,0,0,0 the tag already has 56 and stays as it is.
    tag.resize(std::max<std::size_t>(tag.size(), 55), ' ');
    return R"(<QQHOME code="0">)" + tag + cards + "</cardGroup></QQHOME>";
  }
  static std::string Card(int slot, int id) {
    return R"(<card slot=")" + std::to_string(slot) + R"(" locktime="0" id=")" + std::to_string(id) + R"(" type="0" ></card>)";
  }

  std::vector<std::vector<std::string>> Rows() {
    const ui::ListView& list = window_.secondary.secondaryList;
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < list.RowCount(); ++row) {
      std::vector<std::string> cells;
      // Converted to UTF-8 so that the expected rows can be written as plain text. The loop
      // includes kRestriction, the last column compared.
      for (int column = 0; column <= SecondaryColumn::kRestriction; ++column) cells.push_back(text::Gb18030ToUtf8(list.Cell(row, column)));
      rows.push_back(cells);
    }
    return rows;
  }

  testing::ScratchDir dir_;
};

TEST_F(SecondaryAccounts, RowsOfEveryListedAccountInOrderWithOwnerAndRestriction) {
  // The larger number comes first, so the test can tell the order of the setting from a sorted
  // one.
  SetAccounts("30003,20002");
  // A leftover row, which the refresh has to remove before it adds its own.
  window_.secondary.secondaryList.AppendRow("stale");
  RefreshSecondaryAccounts(window_.secondary, context_);
  EXPECT_EQ(Bodies(kProfilePath), (std::vector<std::string>{"opuin=30003&field=1&code=", "opuin=20002&field=1&code="}));
  // The columns are slot, card name, price, theme, owner and restriction. Card 17 costs 17 % 7 *
  // 10 = 30. Theme 5 in the restriction is cut to 星座, while exch with zeros only gives 无限制.
  const std::vector<std::vector<std::string>> expected = {
      {"2", "卡30", "20", "星座物语", "30003", "无限制"},
      {"3", "卡17", "30", "星座物语", "20002", "星座"},
      {"4", "卡12", "50", "星座物语", "20002", "星座"},
  };
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(Log(), "");
}

TEST_F(SecondaryAccounts, PiecesThatAreNoQqNumberAreSkippedWithALine) {
  // Blanks around a number are dropped and empty pieces are skipped without a line. 0 and 12x are
  // refused with one; 12x isn't read as 12.
  const struct {
    std::string accounts;
    std::vector<std::string> bodies;
    std::string log;  // UTF-8 lines without their time stamps
  } cases[] = {
      {"", {}, ""},
      {"20002,abc", {"opuin=20002&field=1&code="}, "[小号]指定小号中的“abc”不是QQ号码，已跳过。\r\n"},
      {"0, 30003 ,,", {"opuin=30003&field=1&code="}, "[小号]指定小号中的“0”不是QQ号码，已跳过。\r\n"},
      {"12x", {}, "[小号]指定小号中的“12x”不是QQ号码，已跳过。\r\n"},
      {"40004", {"opuin=40004&field=1&code="}, ""},  // an unknown account: no rows, no line
  };
  for (const auto& c : cases) {
    SetAccounts(c.accounts);
    window_.info.activityLog.SetText("");
    // Requests of earlier cases stay in the list, so only the bodies after this position belong to
    // the current one.
    const std::size_t before = Bodies(kProfilePath).size();
    RefreshSecondaryAccounts(window_.secondary, context_);
    const auto bodies = Bodies(kProfilePath);
    EXPECT_EQ(std::vector<std::string>(bodies.begin() + static_cast<long>(before), bodies.end()), c.bodies) << c.accounts;
    EXPECT_EQ(Log(), c.log.empty() ? "" : Line(c.log)) << c.accounts;
  }
}

TEST_F(SecondaryAccounts, ARefreshStartedDuringOneShowsEachRowOnce) {
  SetAccounts("20002,30003");
  int runs = 0;
  runtime::SetPendingEventsHook([&] {
    // Called directly and not through the controller, so the operation itself has to cope with
    // being started again while it waits.
    if (runs++ == 0) RefreshSecondaryAccounts(window_.secondary, context_);
  });
  RefreshSecondaryAccounts(window_.secondary, context_);
  runtime::SetPendingEventsHook({});
  // Two cards of 20002 and one of 30003; if both runs kept their rows there would be more than
  // three.
  EXPECT_EQ(Rows().size(), 3u);
}

}  // namespace
}  // namespace tallowby::boxes
