// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market_controller.h"

#include "gamedata/game_context.h"
#include "market/purchase_list.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::market {

// The handlers capture `this` and share `state_`: what a right click or an armed exchange leaves
// there is what a later menu choice or pick is given.
MarketController::MarketController(ui::BoxesPage& boxes, ui::MarketPage& market, ui::PurchasePage& purchase,
                                   gamedata::GameContext& context)
    : boxes_(boxes), market_(market), purchase_(purchase), context_(context) {
  connections_ += purchase_.purchaseThemeChooser.selectionChanged.Connect([this] {
    ListPurchasableCards(purchase_.purchaseThemeChooser, purchase_.purchaseList, context_.catalogue);
  });
  connections_ += market_.marketTimer.tick.Connect(
      [this] { MarketTick(market_, context_.state.market, context_.catalogue); });
  connections_ += market_.marketList.rightClicked.Connect([this](int) { market_.marketMenu.Popup(); });
  connections_ += market_.marketMenu.OnItem(ui::MarketMenuItem::kExchange, [this] {
    ArmExchange(market_, context_.state.market, state_, context_.catalogue);
  });
  connections_ += context_.exchangeBoxCardPicked.Connect([this] { ExchangeCard(boxes_, state_, context_); });
  // The card id is stored before the menu opens, so it is already in `state_` when kBuy is chosen.
  connections_ += purchase_.purchaseList.rightClicked.Connect([this](int) {
    state_.exchangeTarget.cardId =
        PurchaseTarget(purchase_, purchase_.purchaseList.SelectedRow(), context_.catalogue).cardId;
    purchase_.purchaseMenu.Popup();
  });
  connections_ += purchase_.purchaseMenu.OnItem(ui::PurchaseMenuItem::kBuy,
                                                [this] { BuySelected(purchase_, state_, context_); });
  // Unlike the menu's purchase, this one takes its ids from the caller and leaves `state_` alone.
  // A second controller on the same context would replace it.
  context_.buyCard = [this](const std::string& themeId, const std::string& cardId) {
    return BuyCard(context_, themeId, cardId);
  };
}

// `buyCard` captures `this` and the context outlives the controller, so it must not stay behind.
MarketController::~MarketController() { context_.buyCard = nullptr; }

// The qualifier is needed: inside the class, plain ReadMarket names this member and hides the
// namespace's function.
void MarketController::ReadMarket() { market::ReadMarket(market_, context_.state.market, context_.catalogue); }

}  // namespace tallowby::market
