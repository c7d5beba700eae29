// SPDX-License-Identifier: GPL-3.0-or-later
// The market against the real local game service after a real login.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "profile/profile.h"
#include "market/market.h"
#include "support/client_fixture.h"
#include "text/text.h"

namespace tallowby::market {
namespace {

using ui::MarketColumn;

using text::Gb;

// Each test starts with a logged-in client and calls the market functions directly on its window
// and state. Control changes the service's side behind the client's back, so a test has to refresh
// or act before the client can show such a change.
class MarketService : public e2e::ClientFixture {
 protected:
  // The login script is assigned before the creation sequence runs, and the pointers are taken
  // only once that sequence has succeeded. They refer to parts of the client and own nothing.
  void SetUp() override {
    ClientFixture::SetUp();
    app::Client& client = NewClient();
    loginScript = TypeLogin("10001", "secret", e2e::kCode);
    ASSERT_TRUE(client.RunCreationSequence());
    window_ = &client.Window();
    state_ = &client.State();
    context_ = &client.Context();
  }

  // The service's own offer, read without the client's reader: every "id" of each group.
  std::vector<std::set<std::string>> ServiceMarkets() {
    // A failed request gives an empty vector, which is why the tests assert two groups before they
    // index the result.
    httplib::Client peer("127.0.0.1", server_->Port());
    const auto result = peer.Get("/cgi-bin/card_market_npc_exchange_read?type=0&step=1&timestamp=");
    std::vector<std::set<std::string>> groups;
    if (!result) return groups;
    const std::string& body = result->body;
    // The text between the two inner arrays marks the border: ids before it belong to the current
    // market, ids after it to the next. Without it the second group comes out empty.
    const std::size_t split = body.find("],[");
    for (const auto& [from, to] : {std::pair{std::size_t{0}, split}, std::pair{split, body.size()}}) {
      std::set<std::string> ids;
      // When nothing more is found, at is npos, which is not below to, so the loop ends. The 5
      // skips the characters of "id": with its quotes and colon, and the id runs up to the next
      // comma.
      for (std::size_t at = body.find("\"id\":", from); at < to; at = body.find("\"id\":", at + 1)) {
        ids.insert(body.substr(at + 5, body.find(',', at) - at - 5));
      }
      groups.push_back(ids);
    }
    return groups;
  }

  // A set ignores the row order, which the client sorts by theme, but it also hides duplicates, so
  // row counts are checked separately.
  static std::set<std::string> Ids(const ui::ListView& list) {
    std::set<std::string> ids;
    for (int row = 0; row < list.RowCount(); ++row) ids.insert(list.Cell(row, MarketColumn::kCardId));
    return ids;
  }

  // Searches column 0 for the slot number, because a row's position need not equal its slot.
  // Returns -1 when the slot has no row.
  int RowOfSlot(int slot) const {
    const ui::ListView& box = window_->boxes.exchangeBoxList;
    for (int row = 0; row < box.RowCount(); ++row) {
      if (box.Cell(row, 0) == std::to_string(slot)) return row;
    }
    return -1;
  }

  bool PutCard(int slot, int id) {
    return Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(id));
  }

  // The log holds GB text, so the UTF-8 message is converted before the search.
  bool LogHas(const std::string& utf8) const {
    return window_->info.activityLog.Text().find(Gb(utf8)) != std::string::npos;
  }

  ui::MainWindow* window_ = nullptr;
  gamedata::GameState* state_ = nullptr;
  gamedata::GameContext* context_ = nullptr;
  MarketState market_;
};

TEST_F(MarketService, BothListsShowTheServicesCurrentAndNextMarket) {
  ReadMarket(window_->market, context_->state.market, context_->catalogue);
  const auto markets = ServiceMarkets();
  ASSERT_EQ(markets.size(), 2u);
  // Twenty distinct ids here, together with the row counts below, rule out a card shown twice.
  ASSERT_EQ(markets[0].size(), 20u);
  EXPECT_EQ(window_->market.marketList.RowCount(), 20);
  EXPECT_EQ(window_->market.nextMarketList.RowCount(), 20);
  EXPECT_EQ(Ids(window_->market.marketList), markets[0]);
  EXPECT_EQ(Ids(window_->market.nextMarketList), markets[1]);
  EXPECT_FALSE(window_->market.marketList.Cell(0, MarketColumn::kName).empty()) << "names come from the served catalogue";
  EXPECT_GT(context_->state.market.secondsToChange, 0);
  EXPECT_LE(context_->state.market.secondsToChange, 300);
}

TEST_F(MarketService, ABoughtMarketCardArrivesInTheExchangeBoxUntilTheBoxIsFull) {
  ReadMarket(window_->market, context_->state.market, context_->catalogue);
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=1000"));
  const std::string cardId = window_->market.marketList.Cell(0, MarketColumn::kCardId);
  const std::string themeId = window_->market.marketList.Cell(0, MarketColumn::kThemeId);
  // The name comes back in GB encoding, so it is turned into UTF-8 for the log message, which
  // LogHas converts again.
  const std::string name = gamedata::Catalogue().Card(text::ToInt64(cardId)).name;
  ASSERT_FALSE(name.empty());

  ASSERT_EQ(BuyCard(*context_, themeId, cardId), gamedata::Purchase::kBought);
  EXPECT_TRUE(LogHas("[购卡]你成功购买【" + text::Gb18030ToUtf8(name) + "】魔法卡片\r\n"));
  EXPECT_TRUE(Ids(window_->boxes.exchangeBoxList).contains(cardId)) << "the refresh shows the bought card";
  EXPECT_EQ(gamedata::ToText(state_->exchangeBoxFull), "0");

  // Fills every slot on the service without a profile refresh in between, so the refusal has to
  // come out of the purchase itself.
  for (int slot = 0; slot < state_->profile.slotnu; ++slot) ASSERT_TRUE(PutCard(slot, std::stoi(cardId)));
  EXPECT_EQ(BuyCard(*context_, themeId, cardId), gamedata::Purchase::kNotBought);
  EXPECT_TRUE(LogHas("[购卡失败]您的换卡箱满了。\r\n"));
  EXPECT_EQ(gamedata::ToText(state_->exchangeBoxFull), "1");
}

TEST_F(MarketService, AnExchangeBoxCardIsExchangedOnlyForACurrentMarketCard) {
  ReadMarket(window_->market, context_->state.market, context_->catalogue);
  const auto markets = ServiceMarkets();
  ASSERT_EQ(markets.size(), 2u);
  // Any card of the next market that the current one lacks will do; the loop keeps the last one in
  // set order.
  std::string notOffered;
  for (const std::string& id : markets[1]) {
    if (!markets[0].contains(id)) notOffered = id;
  }
  ASSERT_FALSE(notOffered.empty());

  const std::string ownCard = window_->market.marketList.Cell(1, MarketColumn::kCardId);
  const std::string wanted = window_->market.marketList.Cell(0, MarketColumn::kCardId);
  // With equal cards a successful exchange would leave the slot looking the same as before.
  ASSERT_NE(ownCard, wanted);
  ASSERT_TRUE(PutCard(0, std::stoi(ownCard)));
  // The card was put in on the service only. Without this refresh the box list might have no row
  // for slot 0 to select below.
  context_->refresh.Profile();

  window_->market.marketList.Select(0);
  ArmExchange(window_->market, context_->state.market, market_, context_->catalogue);
  window_->boxes.exchangeBoxList.Select(RowOfSlot(0));
  ExchangeCard(window_->boxes, market_, *context_);
  EXPECT_TRUE(LogHas("[市场换卡]交换成功\r\n"));
  // Stops the test before the row is used as an index, as RowOfSlot may return -1.
  ASSERT_GE(RowOfSlot(0), 0);
  EXPECT_EQ(window_->boxes.exchangeBoxList.Cell(RowOfSlot(0), ui::BoxColumn::kCardId), wanted) << "the refresh shows the new card";

  // Sets the target by hand instead of through ArmExchange, to reach ExchangeCard with a card that
  // is not in the current market.
  market_.exchangeTarget = {notOffered, gamedata::Catalogue().Card(text::ToInt64(notOffered)).themeId};
  market_.exchangeArmed = true;
  window_->boxes.exchangeBoxList.Select(RowOfSlot(0));
  ExchangeCard(window_->boxes, market_, *context_);
  EXPECT_TRUE(LogHas("[市场换卡]由于系统数据提供随机40条，请点前面20个或后面20个卡品。\r\n"));
  // A refused exchange must clear the target, so that a later click does not try the same card
  // again.
  EXPECT_EQ(market_.exchangeTarget, ExchangeTarget{});
}

}  // namespace
}  // namespace tallowby::market
