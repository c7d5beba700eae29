// SPDX-License-Identifier: GPL-3.0-or-later
// Exchanging an ExchangeBox card for a market card, buying cards, and the window's market events.

#include <gtest/gtest.h>

#include <string>

#include "market/market.h"
#include "market/market_controller.h"
#include "support/market_fixture.h"

namespace tallowby::market {
namespace {

using ui::MarketColumn;

// The flag as its text form names it.
gamedata::BoxFull Flag(const std::string& text) {
  if (text == "1") return gamedata::BoxFull::kYes;
  if (text == "0") return gamedata::BoxFull::kNo;
  return gamedata::BoxFull::kUnknown;
}

using testing::MarketAnswer;
using testing::OfLength;
using testing::ProfileAnswer;

const char kNotInMarketLine[] = "[市场换卡]由于系统数据提供随机40条，请点前面20个或后面20个卡品。\r\n";
const char kExchangedLine[] = "[市场换卡]交换成功\r\n";
const char kBoxFullLine[] = "[购卡失败]您的换卡箱满了。\r\n";

class MarketTrade : public testing::MarketFixture {
 protected:
  void SetUp() override {
    MarketFixture::SetUp();
    FillExchangeBox();
    // The purchase list's fill keeps each row's card id as its item data.
    window_.purchase.purchaseList.SetItemData(AddRow(window_.purchase.purchaseList, {"1", "x", "10", "y", "130", "70"}), 130);
    window_.purchase.purchaseList.SetItemData(AddRow(window_.purchase.purchaseList, {"2", "x", "10", "y", "131", "69"}), 131);
  }

  // A profile refresh refills the list; cases that refresh put these rows back, with the typed
  // rows the profile fill keeps beside them.
  void FillExchangeBox() {
    window_.boxes.exchangeBoxList.DeleteAllRows();
    AddRow(window_.boxes.exchangeBoxList, {"4", "x", "10", "y", "101", "99"});
    AddRow(window_.boxes.exchangeBoxList, {"7", "x", "10", "y", "102", "98"});
    state_.boxRows.exchange = {{4, 101, 99}, {7, 102, 98}};
  }

  static int AddRow(ui::ListView& list, const std::vector<std::string>& cells) {
    const int row = list.AppendRow(cells[0]);
    for (int column = 1; column < static_cast<int>(cells.size()); ++column) list.SetCell(row, column, cells[column]);
    return row;
  }

  void ArmOnCurrentMarketRow(int row) {
    marketAnswer_ = MarketAnswer(101, 20, 201, 20);
    ReadMarket(window_.market, state_.market, catalogue_);
    window_.market.marketList.Select(row);
    ArmExchange(window_.market, state_.market, market_, catalogue_);
  }
};

TEST_F(MarketTrade, ArmingTakesTheSelectedMarketCardAndAsksForTheOwnCard) {
  ArmOnCurrentMarketRow(2);
  const ui::ListView& list = window_.market.marketList;
  EXPECT_EQ(market_.exchangeTarget, (ExchangeTarget{list.Cell(2, MarketColumn::kCardId), list.Cell(2, MarketColumn::kThemeId)}));
  EXPECT_FALSE(market_.exchangeTarget.cardId.empty());
  EXPECT_TRUE(market_.exchangeArmed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, text::Gb("请选择需要交换的卡片"));
  EXPECT_EQ(messages_[0].title, "");
  EXPECT_TRUE(Requests(kExchangePath).empty());
}

TEST_F(MarketTrade, ExchangeOutcomesByAnswerLength) {
  const struct {
    std::size_t length;
    std::string line;  // UTF-8; empty: nothing logged
    bool targetKept;
    std::size_t profileReads;
  } cases[] = {
      {83, kNotInMarketLine, false, 0},
      {67, kExchangedLine, false, 1},
      {100, "", true, 0},
      {0, "", true, 0},
  };
  std::size_t exchanges = 0;
  std::size_t profileReads = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    market_.exchangeTarget = {"115", "85"};
    market_.exchangeArmed = true;
    exchangeAnswer_ = OfLength(c.length);
    FillExchangeBox();
    window_.boxes.exchangeBoxList.Select(1);
    ExchangeCard(window_.boxes, market_, context_);

    const auto sent = Requests(kExchangePath);
    ASSERT_EQ(sent.size(), ++exchanges) << c.length;
    EXPECT_EQ(sent.back().body, "src=102&dest=115&slot=7&theme=85&lctn=0");
    EXPECT_EQ(window_.info.activityLog.Text(), c.line.empty() ? "" : Log(c.line)) << c.length;
    const ExchangeTarget expected = c.targetKept ? ExchangeTarget{"115", "85"} : ExchangeTarget{};
    EXPECT_EQ(market_.exchangeTarget, expected) << c.length;
    EXPECT_FALSE(market_.exchangeArmed) << c.length;
    profileReads += c.profileReads;
    EXPECT_EQ(Requests(kProfilePath).size(), profileReads) << c.length;
  }
}

// No row chosen offers no slot and no card, an empty slot its slot and no card, as the rows show them.
TEST_F(MarketTrade, APickOfNoRowOrOfAnEmptySlotOffersNoCard) {
  AddRow(window_.boxes.exchangeBoxList, {"9", text::Gb("空")});
  state_.boxRows.exchange.push_back({9, -1});
  exchangeAnswer_ = OfLength(100);
  const struct {
    int row;
    const char* body;
  } cases[] = {
      {-1, "src=&dest=115&slot=&theme=85&lctn=0"},
      {2, "src=&dest=115&slot=9&theme=85&lctn=0"},
  };
  for (const auto& c : cases) {
    market_.exchangeTarget = {"115", "85"};
    market_.exchangeArmed = true;
    window_.boxes.exchangeBoxList.Select(c.row);
    ExchangeCard(window_.boxes, market_, context_);
    EXPECT_EQ(Requests(kExchangePath).back().body, c.body) << c.row;
  }
}

TEST_F(MarketTrade, APickWithoutArmingSendsNothing) {
  exchangeAnswer_ = OfLength(67);
  window_.boxes.exchangeBoxList.Select(0);
  ExchangeCard(window_.boxes, market_, context_);

  ArmOnCurrentMarketRow(0);
  ExchangeCard(window_.boxes, market_, context_);
  ExchangeCard(window_.boxes, market_, context_);  // the arming was used up
  EXPECT_EQ(Requests(kExchangePath).size(), 1u);
}

TEST_F(MarketTrade, BuyOutcomesAndTheFullBoxFlag) {
  const struct {
    const char* what;
    std::string flagBefore;
    std::size_t length;
    gamedata::Purchase result;
    std::string line;  // UTF-8; empty: nothing logged
    std::string flagAfter;
    bool sent;
  } cases[] = {
      // The refresh after the purchase sees a full box, yet the flag says "not full".
      {"bought", "0", 67, gamedata::Purchase::kBought, "[购卡]你成功购买【卡120】魔法卡片\r\n", "0", true},
      {"bought before any profile read", "", 67, gamedata::Purchase::kBought, "[购卡]你成功购买【卡120】魔法卡片\r\n", "0", true},
      {"box full", "0", 147, gamedata::Purchase::kNotBought, kBoxFullLine, "1", true},
      // Any other answer bought nothing, and the line says what came back.
      {"refused otherwise", "0", 100, gamedata::Purchase::kNotBought, "[购卡失败]没有买到【卡120】魔法卡片，服务器回答了100字节空白\r\n", "0", true},
      {"no answer", "", 0, gamedata::Purchase::kNotBought, "[购卡失败]没有买到【卡120】魔法卡片，服务器没有回答\r\n", "", true},
      {"known to be full", "1", 67, gamedata::Purchase::kNotBought, "", "1", false},
  };
  profileAnswer_ = ProfileAnswer(10, 10);
  std::size_t buys = 0;
  for (const auto& c : cases) {
    window_.info.activityLog.SetText("");
    state_.exchangeBoxFull = Flag(c.flagBefore);
    buyAnswer_ = OfLength(c.length);
    EXPECT_EQ(BuyCard(context_, "80", "120"), c.result) << c.what;
    EXPECT_EQ(window_.info.activityLog.Text(), c.line.empty() ? "" : Log(c.line)) << c.what;
    EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), c.flagAfter) << c.what;
    const auto sent = Requests(kBuyPath);
    ASSERT_EQ(sent.size(), buys += c.sent) << c.what;
    if (c.sent) {
      EXPECT_EQ(sent.back().body, "theme_id=80&card_id=120") << c.what;
    }
  }
}

TEST_F(MarketTrade, BuySelectedSendsOnlyWhenTheBoxIsKnownNotToBeFull) {
  buyAnswer_ = OfLength(147);
  for (const gamedata::BoxFull flag : {gamedata::BoxFull::kUnknown, gamedata::BoxFull::kYes}) {
    state_.exchangeBoxFull = flag;
    window_.purchase.purchaseList.Select(1);
    BuySelected(window_.purchase, market_, context_);
    EXPECT_EQ(market_.exchangeTarget, (ExchangeTarget{"131", "69"})) << "the target is taken even without a purchase";
  }
  EXPECT_TRUE(Requests(kBuyPath).empty());

  state_.exchangeBoxFull = gamedata::BoxFull::kNo;
  window_.purchase.purchaseList.Select(0);
  BuySelected(window_.purchase, market_, context_);
  const auto sent = Requests(kBuyPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "theme_id=70&card_id=130");
  EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "1");
}

TEST_F(MarketTrade, APurchaseBetweenArmingAndPickChangesTheExchangeTarget) {
  ArmOnCurrentMarketRow(0);
  state_.exchangeBoxFull = gamedata::BoxFull::kNo;
  buyAnswer_ = OfLength(100);
  window_.purchase.purchaseList.Select(0);
  BuySelected(window_.purchase, market_, context_);
  window_.boxes.exchangeBoxList.Select(0);
  ExchangeCard(window_.boxes, market_, context_);
  const auto sent = Requests(kExchangePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "src=101&dest=130&slot=4&theme=70&lctn=0");
}

TEST_F(MarketTrade, ValuesFromListsAreEncodedInBodies) {
  // Card ids and slots are numbers; a theme id is the catalogue's text.
  catalogue_.SetCard(140, {text::Gb("卡140"), "7 8", "10"});
  window_.purchase.purchaseList.SetItemData(0, 140);
  state_.exchangeBoxFull = gamedata::BoxFull::kNo;
  buyAnswer_ = OfLength(100);
  window_.purchase.purchaseList.Select(0);
  BuySelected(window_.purchase, market_, context_);
  market_.exchangeArmed = true;
  window_.boxes.exchangeBoxList.Select(0);
  ExchangeCard(window_.boxes, market_, context_);

  EXPECT_EQ(Requests(kBuyPath).at(0).body, "theme_id=7%208&card_id=140");
  EXPECT_EQ(Requests(kExchangePath).at(0).body, "src=101&dest=140&slot=4&theme=7%208&lctn=0");
}

TEST_F(MarketTrade, WindowEventsReachTheMarketOperations) {
  MarketController controller(window_.boxes, window_.market, window_.purchase, context_);
  MarketState& market_ = controller.State();
  int marketPopups = 0, purchasePopups = 0;
  window_.market.marketMenu.popupRequested.Connect([&] { ++marketPopups; });
  window_.purchase.purchaseMenu.popupRequested.Connect([&] { ++purchasePopups; });

  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  ReadMarket(window_.market, state_.market, catalogue_);
  window_.market.marketTimer.Tick();
  EXPECT_EQ(state_.market.secondsToChange, 122) << "市场时钟 counts down";

  window_.market.nextMarketList.RightClick(0);
  EXPECT_EQ(marketPopups, 0) << "the next market has no context menu";
  window_.market.marketList.RightClick(3);
  EXPECT_EQ(marketPopups, 1);
  window_.market.marketMenu.Choose("交换卡片");
  EXPECT_TRUE(market_.exchangeArmed);
  EXPECT_EQ(market_.exchangeTarget.cardId, window_.market.marketList.Cell(3, MarketColumn::kCardId));

  const std::string armedTheme = market_.exchangeTarget.themeId;
  window_.purchase.purchaseList.RightClick(1);
  EXPECT_EQ(purchasePopups, 1);
  EXPECT_EQ(market_.exchangeTarget, (ExchangeTarget{"131", armedTheme})) << "only the card id is taken";

  exchangeAnswer_ = OfLength(100);
  window_.boxes.exchangeBoxList.Pick(1);
  ASSERT_EQ(Requests(kExchangePath).size(), 1u);
  EXPECT_EQ(Requests(kExchangePath)[0].body, "src=102&dest=131&slot=7&theme=" + armedTheme + "&lctn=0");

  state_.exchangeBoxFull = gamedata::BoxFull::kNo;
  buyAnswer_ = OfLength(100);
  window_.purchase.purchaseMenu.Choose("预约换卡(未开放)");
  EXPECT_TRUE(Requests(kBuyPath).empty());
  window_.purchase.purchaseMenu.Choose("购买卡片");
  ASSERT_EQ(Requests(kBuyPath).size(), 1u);
  EXPECT_EQ(Requests(kBuyPath)[0].body, "theme_id=69&card_id=131");
}

}  // namespace
}  // namespace tallowby::market
