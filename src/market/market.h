// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The NPC market: the current and next offer in 超级列表框4 and 超级列表框1 with the countdown to
// the next change, exchanging an ExchangeBox card for a current-market card, and buying cards.

#include <cstdint>
#include <string>

#include "gamedata/game_state.h"
#include "market/market_answer.h"

namespace tallowby::ui {
struct BoxesPage;
struct MarketPage;
struct PurchasePage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class CardCatalogue;
class GameContext;
}  // namespace tallowby::gamedata

namespace tallowby::market {

// The market card chosen for an exchange or a purchase.
struct ExchangeTarget {
  std::string cardId;
  std::string themeId;
  bool operator==(const ExchangeTarget&) const = default;
};

// The market's choices between two events (the offer itself, with the seconds until it changes,
// is the account's `state.market`).
struct MarketState {
  ExchangeTarget exchangeTarget;
  // Set by 交换卡片; the next pick in the ExchangeBox list sends the exchange and clears it.
  bool exchangeArmed = false;
};

// Refills both market lists from a read answer (numbered from 1 across both, each sorted by theme
// id), and `offer`'s card ids with them, row for row as the lists show them (a row appended
// shows its card at once, and the ids follow the lists' sort). Pending window events run before
// each row. The seconds to the next change are left as they are.
void ShowMarket(ui::MarketPage& page, const MarketAnswer& answer, gamedata::MarketOffer& offer,
                const gamedata::CardCatalogue& catalogue);

// GETs the market list and shows it, sets the seconds to the next change from the answer and
// starts 市场时钟 at 1000 ms.
void ReadMarket(ui::MarketPage& page, gamedata::MarketOffer& offer, const gamedata::CardCatalogue& catalogue);

// One second of 市场时钟: counts `offer.secondsToChange` down, shows it on both market pages, and at
// 0 reads the market again and waits 300 s for the next read.
void MarketTick(ui::MarketPage& page, gamedata::MarketOffer& offer, const gamedata::CardCatalogue& catalogue);

// The card a row of the current market shows as an exchange or purchase target: its id and the
// catalogue's theme id; both empty for a row the offer does not hold (no selection).
[[nodiscard]] ExchangeTarget CurrentMarketTarget(const gamedata::MarketOffer& offer, int row,
                                                 const gamedata::CardCatalogue& catalogue);

// The same for a row of the purchase list, whose fill keeps each row's card id as the row's item
// data.
[[nodiscard]] ExchangeTarget PurchaseTarget(const ui::PurchasePage& purchase, int row,
                                            const gamedata::CardCatalogue& catalogue);

// 交换卡片: the selected current-market card becomes the exchange target, and the user is asked to
// pick the ExchangeBox card to give for it.
void ArmExchange(ui::MarketPage& page, const gamedata::MarketOffer& offer, MarketState& market,
                 const gamedata::CardCatalogue& catalogue);

// The pick in the ExchangeBox list: when an exchange is armed, offers the card of the selected
// ExchangeBox row (as the box list's typed rows show it) for the target. Always disarms.
void ExchangeCard(ui::BoxesPage& boxes, MarketState& market, gamedata::GameContext& context);

// Buys one card into the ExchangeBox. Returns whether it was bought; sends nothing while
// the ExchangeBox is known to be full (the full-box notice says why). A bought card leaves the flag
// "not full", a full-box refusal sets it "full"; any other answer gets one line saying what came
// back and starts the context's retry pause.
[[nodiscard]] gamedata::Purchase BuyCard(gamedata::GameContext& context, const std::string& themeId, const std::string& cardId);

// 购买卡片: the selected purchase-list card becomes the target and is bought when the ExchangeBox is
// known not to be full.
void BuySelected(ui::PurchasePage& purchase, MarketState& market, gamedata::GameContext& context);

}  // namespace tallowby::market
