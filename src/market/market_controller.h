// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The market area's wiring: 市场时钟, the 市场 and 卡片购买 context menus and the pick in the
// ExchangeBox list, with the market state they share.

#include "market/market.h"
#include "runtime/signal.h"

namespace tallowby::market {

class MarketController {
 public:
  // The pages and the context must outlive the controller.
  MarketController(ui::BoxesPage& boxes, ui::MarketPage& market, ui::PurchasePage& purchase,
                   gamedata::GameContext& context);
  ~MarketController();
  MarketController(const MarketController&) = delete;
  MarketController& operator=(const MarketController&) = delete;

  // Reads the market (after a login).
  void ReadMarket();
  MarketState& State() { return state_; }

 private:
  ui::BoxesPage& boxes_;
  ui::MarketPage& market_;
  ui::PurchasePage& purchase_;
  gamedata::GameContext& context_;
  MarketState state_;
  runtime::Connections connections_;
};

}  // namespace tallowby::market
