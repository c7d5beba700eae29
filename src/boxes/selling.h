#pragma once
// Selling one ExchangeBox card to the NPC market.

#include <string>

namespace tallowby::ui {
struct BoxesPage;
}

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

// 卖掉卡片(单): sells the card of the selected ExchangeBox row.
void SellSelected(ui::BoxesPage& boxes, gamedata::GameContext& context);

// Sells the card in ExchangeBox slot `slotNumber`. A "not found" answer and a "paid" answer each
// give their line (the paid line names the catalogue's name and price of `cardId`, not what the
// service paid); the profile and both boxes are re-read whatever the answer was.
void SellCard(const std::string& slotNumber, const std::string& cardId, gamedata::GameContext& context);

}  // namespace tallowby::boxes
