// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Selling one ExchangeBox card to the NPC market.

#include <cstdint>

namespace tallowby::ui {
struct BoxesPage;
}

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

// 卖掉卡片(单): sells the card of the selected ExchangeBox row as its typed row shows it; nothing is
// sent without a selected row or for an empty slot.
void SellSelected(ui::BoxesPage& boxes, gamedata::GameContext& context);

// Sells the card in ExchangeBox slot `slotNumber`. A "not found" answer and a "paid" answer each
// give their line (the paid line names the catalogue's name and price of `cardId`, not what the
// service paid), and the profile and both boxes are re-read. Any other answer sold nothing that
// can be counted on: one line says what came back, and nothing is re-read.
void SellCard(std::int64_t slotNumber, std::int64_t cardId, gamedata::GameContext& context);

}  // namespace tallowby::boxes
