#pragma once
// The NPC market: the current and next offer in 超级列表框4 and 超级列表框1 with the countdown to
// the next change, exchanging an ExchangeBox card for a current-market card, and buying cards.

#include <cstdint>
#include <string>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "ui/main_window.h"

namespace tallowby::market {

// The market card chosen for an exchange or a purchase.
struct ExchangeTarget {
  std::string cardId;
  std::string themeId;
  bool operator==(const ExchangeTarget&) const = default;
};

struct MarketState {
  // Seconds until the market is read again; 0 until a read gives a value.
  std::int64_t marketCountdown = 0;
  ExchangeTarget exchangeTarget;
  // Set by 交换卡片; the next pick in the ExchangeBox list sends the exchange and clears it.
  bool exchangeArmed = false;
};

// Columns of the market lists and of the purchase list.
enum MarketColumn { kNumberColumn = 0, kNameColumn, kPriceColumn, kThemeNameColumn, kIdColumn, kThemeIdColumn };

// GETs the market list, refills both market lists (numbered from 1 across both, each sorted by
// theme id), sets the countdown from the answer and starts 市场时钟 at 1000 ms. Pending window
// events run before each row.
void ReadMarket(ui::MainWindow& window, MarketState& market,
                const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// One second of 市场时钟: counts down, shows the countdown on both market pages, and at 0 reads the
// market again and waits 300 s for the next read.
void MarketTick(ui::MainWindow& window, MarketState& market,
                const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// 交换卡片: the selected current-market card becomes the exchange target, and the user is asked to
// pick the ExchangeBox card to give for it.
void ArmExchange(ui::MainWindow& window, MarketState& market);

// The pick in the ExchangeBox list: when an exchange is armed, offers the selected ExchangeBox
// card for the target. Always disarms.
void ExchangeCard(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// Buys one card into the ExchangeBox. Returns "1" when it was bought, else "0"; sends nothing while
// state.exchangeBoxFull is "1". A bought card leaves the flag "0", a full-box refusal sets it "1".
std::string BuyCard(ui::MainWindow& window, gamedata::GameState& state, const std::string& themeId,
                    const std::string& cardId, const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// 购买卡片: the selected purchase-list card becomes the target and is bought when the ExchangeBox is
// known not to be full (flag exactly "0").
void BuySelected(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                 const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

}  // namespace tallowby::market
