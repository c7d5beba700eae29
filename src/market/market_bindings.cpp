/*
 * Turns timer ticks, right clicks, menu choices and picks into calls of the market functions, with
 * `market` carrying state between them. A right click on the purchase list stores the selected
 * row's card id before the menu opens, so the id is in place when 购买卡片 is chosen. The handlers
 * capture the arguments by reference.
 */
#include "market/market_bindings.h"

#include <string>

namespace tallowby::market {

void ConnectMarket(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                   const gamedata::CardCatalogue& catalogue) {
  window.marketTimer.tick.Connect([&] { MarketTick(window, market, catalogue); });
  window.marketList.rightClicked.Connect([&](int) { window.marketMenu.Popup(); });
  window.marketMenu.chosen.Connect([&](const std::string& item) {
    if (item == "交换卡片") ArmExchange(window, market);
  });
  window.exchangeBoxList.picked.Connect([&](int) { ExchangeCard(window, state, market, catalogue); });
  window.purchaseList.rightClicked.Connect([&](int) {
    const ui::ListView& list = window.purchaseList;
    market.exchangeTarget.cardId = list.Cell(list.SelectedRow(), kIdColumn);
    window.purchaseMenu.Popup();
  });
  window.purchaseMenu.chosen.Connect([&](const std::string& item) {
    if (item == "购买卡片") BuySelected(window, state, market, catalogue);
  });
}

}  // namespace tallowby::market
