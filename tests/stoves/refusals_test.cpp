// SPDX-License-Identifier: GPL-3.0-or-later
// What the stove automation does when the service refuses or fails a request, against a tiny local
// service that answers one endpoint badly: no success line, one line saying what came back, the
// orders kept, and a few requests a minute instead of one a second. Also the stoves going on as soon
// as a full box has room again, and the full-box notice raised only where work stopped for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "market/market.h"
#include "stoves/collecting.h"
#include "stoves/refining.h"
#include "stoves/stove_timers.h"
#include "support/stove_ops_fixture.h"

namespace tallowby::stoves {
namespace {

using testing::kTarget;
using ui::StoveColumn;
namespace keys = settings::keys;

constexpr char kGet[] = "card_stove_refinedcard_get";
constexpr char kPin[] = "card_stove_pin";
constexpr char kStealGet[] = "card_stove_stealcard_get";
constexpr char kRefine[] = "card_stove_refine";
constexpr char kSteal[] = "card_stove_steal";
constexpr char kBuy[] = "card_market_npc_buy";
constexpr char kShow[] = "card_stove_refinedcard_show";
constexpr char kOrder[] = "50|61|";
constexpr int kMinute = 60;

// A box-full refusal one byte longer than the one the client knows.
std::string BoxFullOfLength(std::size_t length) {
  std::string answer = R"(<QQHOME code="-1013" message="您的换卡箱满了，不能取出炼制成功的卡片，请整理换卡箱后再试)";
  while (text::Gb(answer).size() + 3 < length) answer += ' ';
  return answer + "\"/>";
}

bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return StartsWith(l, prefix); }));
}

class Refusals : public testing::StoveOpsFixture {
 protected:
  void SetUp() override {
    StoveOpsFixture::SetUp();
    Setting(keys::kAutoCollect, "1");
    Setting(keys::kAutoRefine, "1");
    Setting(keys::kAutoSteal, "1");
    Setting(keys::kAutoBuy, "1");
    Setting(keys::kStealFriend, "30003");
    Setting(keys::kRefineOrder, kOrder);
    Setting(keys::kStealOrder, kOrder);
  }

  // The stove timer's ticks, one a second.
  void RunSeconds(int seconds) {
    for (int second = 0; second < seconds; ++second) window_.stove.stoveTimer.Tick();
  }

  // The stove list as the service shows it, with the stove timer started.
  void ReadStoves() { stoves_.RefreshStoveStatus(); }

  void UseTheMarket() {
    context_.buyCard = [this](const std::string& themeId, const std::string& cardId) {
      return market::BuyCard(context_, themeId, cardId);
    };
  }
};

// Each bad answer at each step of the chain, for a (timer) minute: the service keeps showing the
// card ready, so the automation keeps trying, and only the pause holds it back.
TEST_F(Refusals, ARefusedOrFailedRequestIsNeverTakenForSuccess) {
  const struct {
    const char* what;
    std::string answer;
    int status;
    std::string said;  // how the failure line ends
  } answers[] = {
      {"the service's busy text", R"(<QQHOME code="-9999" message="服务器忙，请稍后再试     "/>)", 500,
       "服务器回答：服务器忙，请稍后再试"},
      {"an error page", "<html><head><title>500 Internal Server Error</title></head><body></body></html>", 500,
       "服务器回答：500 Internal Server Error"},
      {"an empty body", "", 200, "服务器没有回答"},
      {"a cut-off answer", R"(<QQHOME code="0" message="ok"><card id="50" sl)", 200,
       R"(服务器的回答不完整：<QQHOME code="0" message="ok"><card id="50" sl)"},
      {"a box-full text of another length", BoxFullOfLength(148), 200,
       "服务器回答：您的换卡箱满了，不能取出炼制成功的卡片，请整理换卡箱后再试"},
  };
  const struct {
    const char* what;
    std::string endpoint;
    bool friendsStove;  // the card refines in the friend's stove: the steal order chains
    bool buys;          // a source card is missing and bought
    std::string failure;
    std::vector<std::string> noSuccess;
  } steps[] = {
      {"collect", kGet, false, false, "[取卡失败]没有从炼卡炉取出【火凤】魔法卡片，", {"[取卡]", "[炼卡]"}},
      {"refine", kRefine, false, false, "[炼卡失败]【火凤】卡片没有加到炼炉，", {"[炼卡]"}},
      {"purchase", kBuy, false, true, "[购卡失败]没有买到【甲】魔法卡片，", {"[购卡]", "[炼卡]"}},
      {"collect from the friend's stove", kStealGet, true, false, "[偷卡失败]没有从30003炼卡炉取出【火凤】魔法卡片，",
       {"[偷卡]", "[成功]"}},
      {"steal", kSteal, true, false, "[偷炉失败]没有偷得好友【30003】的炉来炼制【火凤】卡片，", {"[成功]"}},
  };
  for (const auto& step : steps) {
    for (const auto& bad : answers) {
      SCOPED_TRACE(std::string(step.what) + " answered with " + bad.what);
      window_.info.activityLog.SetText("");
      context_.retryPause.Succeeded();
      Setting(keys::kRefineOrder, kOrder);
      Setting(keys::kStealOrder, kOrder);
      exchangeBox_ = step.buys ? std::vector<int>{0, 12, 13, 0, 0} : std::vector<int>{11, 12, 13, 0, 0};
      if (step.buys) UseTheMarket();
      stoveLines_ = {step.friendsStove ? stoves::testing::Steal(stoves::testing::kNow - 1000, 600, kTarget)
                                       : stoves::testing::Own(1, stoves::testing::kNow - 1000, 600, kTarget)};
      SetAnswer(step.endpoint, bad.answer, bad.status);
      ReadStoves();
      ClearRequests();

      RunSeconds(kMinute);

      EXPECT_EQ(Setting(keys::kRefineOrder), kOrder);
      EXPECT_EQ(Setting(keys::kStealOrder), kOrder);
      const std::vector<std::string> lines = LogLines();
      for (const std::string& success : step.noSuccess) EXPECT_EQ(CountStarting(lines, success), 0u) << success;
      const std::size_t tries = RequestsTo(step.endpoint).size();
      EXPECT_EQ(CountStarting(lines, step.failure), tries) << "one line per failed request";
      EXPECT_EQ(CountStarting(lines, step.failure + bad.said), tries) << "saying what came back";
      // After 5, 10 and 20 seconds: four tries in the minute, where one a second was sixty.
      EXPECT_GE(tries, 2u) << "the automation does try again";
      EXPECT_LE(tries, 4u);
      EXPECT_LE(RequestsTo(step.friendsStove ? kStealGet : kGet).size(), 4u);
      EXPECT_TRUE(purchases_.empty()) << "only the market buys here";
      context_.buyCard = nullptr;
      SetAnswer(step.endpoint, testing::Done());
      if (step.endpoint == kBuy) SetAnswer(kBuy, std::string(67, ' '));
    }
  }
}

// A failed collect leaves the row ready and the countdown running; the pause grows with each
// failure in a row and starts again after a request that went through.
TEST_F(Refusals, TheRetryPauseGrowsAndAnAnswerThatGoesThroughEndsIt) {
  Setting(keys::kAutoRefine, "0");
  stoveLines_ = {stoves::testing::Own(1, stoves::testing::kNow - 1000, 600, kTarget),
                 stoves::testing::Own(2, stoves::testing::kNow, 600, kTarget)};
  SetAnswer(kGet, "", 200);
  ReadStoves();
  ClearRequests();
  std::vector<int> triedAt;
  for (int second = 1; second <= 40; ++second) {
    const std::size_t before = RequestsTo(kGet).size();
    window_.stove.stoveTimer.Tick();
    if (RequestsTo(kGet).size() > before) triedAt.push_back(second);
    if (second == 1) {
      EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000) << "the countdown goes on";
      EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kRemaining), text::Gb("请取卡"));
      EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kQuka), "");
      EXPECT_EQ(window_.stove.stoveList.Cell(1, StoveColumn::kTime), "599");
    }
    if (second == 15) SetAnswer(kGet, testing::Done());
    if (second == 16) SetAnswer(kGet, "", 200);
  }
  EXPECT_EQ(triedAt, (std::vector<int>{1, 6, 16, 17, 22, 32})) << "5 s, 10 s, then through, then 5 s and 10 s again";
}

TEST_F(Refusals, AFriendsRowWithoutAQqNumberIsNotCollected) {
  for (const std::string opuin : {"-1", "0", "", "abc", "007"}) {
    for (const char* kind : {StoveKindCode::kFriendInOwnStove, StoveKindCode::kOwnInFriendStove}) {
      SCOPED_TRACE(opuin + " kind " + kind);
      ClearStoveRows();
      window_.stove.stoveTimer.SetInterval(1000);
      ClearRequests();
      AddStoveRow("5", opuin, kind, std::to_string(kTarget));
      state_.currentRow = CurrentStoveRowFrom(context_.state.stoves, 0);
      CollectStoveCard(area_, state_, StartedBy::kUser);
      EXPECT_TRUE(Requests().empty());
      EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
    }
  }
  AddStoveRow("5", "20002", StoveKindCode::kFriendInOwnStove, std::to_string(kTarget));
  state_.currentRow = CurrentStoveRowFrom(context_.state.stoves, 1);
  CollectStoveCard(area_, state_, StartedBy::kUser);
  EXPECT_EQ(RequestsTo(kPin).size(), 1u) << "a QQ number is collected";
}

// Room in the box starts the stoves at once: a move, sale, draw or refresh reads the boxes, and the
// stoves are read again, which starts the timer and clears the full-box mark.
TEST_F(Refusals, AReadOfTheBoxesThatFindsRoomStartsTheStovesAgain) {
  stoveLines_ = {stoves::testing::Own(1, stoves::testing::kNow - 1000, 600, kTarget)};
  SetAnswer(kGet, std::string(147, ' '));
  ReadStoves();
  RunSeconds(1);
  ASSERT_EQ(RequestsTo(kGet).size(), 1u);
  ASSERT_EQ(window_.stove.stoveTimer.Interval(), 0) << "stopped for the full box";
  ASSERT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kQuka), "1");
  ASSERT_TRUE(context_.state.stoves.rows.at(0).collectSent);

  // A read that finds the box still full changes nothing.
  exchangeBox_ = {11, 12, 13, 14, 15};
  exchangeSlots_ = 5;
  ClearRequests();
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kRefresh);
  EXPECT_TRUE(RequestsTo(kShow).empty());
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 0);

  // The player sold a card: the next read finds room.
  exchangeBox_ = {11, 12, 13, 14, 0};
  SetAnswer(kGet, testing::Done());
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kRefresh);
  EXPECT_EQ(RequestsTo(kShow).size(), 1u);
  EXPECT_EQ(window_.stove.stoveTimer.Interval(), 1000);
  EXPECT_EQ(window_.stove.stoveList.Cell(0, StoveColumn::kQuka), "");
  EXPECT_FALSE(context_.state.stoves.rows.at(0).collectSent);
  RunSeconds(1);
  EXPECT_EQ(RequestsTo(kGet).size(), 1u) << "the next tick collects the card";

  // Later reads with room do not read the stoves again.
  ClearRequests();
  window_.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kRefresh);
  EXPECT_TRUE(RequestsTo(kShow).empty());
}

// The box is 10/10 for a moment while a refine's purchases land in it; the refine then takes three
// cards out. Nothing stopped, so nothing is told; a refine skipped for a full box is.
TEST_F(Refusals, TheFullBoxNoticeComesOnlyWhenWorkStopsForIt) {
  std::vector<gamedata::NoticeCause> raised;
  const runtime::ScopedConnection watch =
      context_.notices.raised.Connect([&](gamedata::NoticeCause cause) { raised.push_back(cause); });
  UseTheMarket();
  exchangeBox_ = {12, 13, 14, 15, 0};
  exchangeSlots_ = 5;
  Setting(keys::kRefineOrder, "50|");
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kBoughtSources);
  EXPECT_EQ(RequestsTo(kBuy).size(), 1u);
  EXPECT_EQ(RequestsTo(kRefine).size(), 1u) << "the refine went on";
  EXPECT_EQ(Setting(keys::kRefineOrder), "");
  EXPECT_TRUE(raised.empty());

  // A refine the full box stops is told, and a read with room clears it.
  context_.state.exchangeBoxFull = gamedata::BoxFull::kYes;
  exchangeBox_ = {11, 12, 13, 14, 15};
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kNotStarted);
  EXPECT_EQ(raised, std::vector<gamedata::NoticeCause>{gamedata::NoticeCause::kExchangeBoxFull});
  exchangeBox_ = {11, 12, 13, 14, 0};
  context_.refresh.Profile();
  EXPECT_FALSE(context_.notices.Active(gamedata::NoticeCause::kExchangeBoxFull));
}

// A box index that cannot be read is not an empty box: nothing is bought for it.
TEST_F(Refusals, AnUnreadBoxIndexBuysNothing) {
  SetAnswer("card_user_infoget", R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)", 500);
  EXPECT_EQ(RefineCard(area_, kTarget), RefineOutcome::kNotStarted);
  EXPECT_TRUE(purchases_.empty());
  EXPECT_TRUE(RequestsTo(kRefine).empty());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"[信息]读取卡片箱失败，服务器回答：服务器忙，请稍后再试"});
}

}  // namespace
}  // namespace tallowby::stoves
