#pragma once
// The main window's market events: 市场时钟, the 市场 and 卡片购买 context menus and the pick in the
// ExchangeBox list.

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "market/market.h"
#include "ui/main_window.h"

namespace tallowby::market {

// Connects the handlers for the life of `window`; `state`, `market` and `catalogue` must live as
// long as it does.
void ConnectMarket(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                   const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

}  // namespace tallowby::market
