// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving one card between the ExchangeBox and the SafeBox: the selected card of one list goes
// into the first empty slot of the other.

#include <cstdint>

namespace tallowby::ui {
struct BoxesPage;
struct SafeBoxPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

// 放入换卡箱: the selected SafeBox card goes into the first empty ExchangeBox slot. Only the
// ExchangeBox list is scanned, with pending window events before each row; a full ExchangeBox, no
// selected row or a selected empty slot gets nothing sent. An answer that says the card moved
// re-reads the profile and both boxes; the refusal changes nothing; any other answer gets one line
// saying what came back.
void MoveToExchangeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context);

// Unattended work's move: the card of ExchangeBox slot `exchangeSlot` into the first empty SafeBox
// slot as the box lists' rows show them, answered as 放入保险箱 is. True when the service moved it;
// false with nothing sent when the slot holds no card or the SafeBox has no empty slot.
bool MoveExchangeSlotToSafeBox(std::int64_t exchangeSlot, gamedata::GameContext& context);

// 放入保险箱: the mirror image, from the selected ExchangeBox card into the first empty SafeBox slot.
void MoveToSafeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context);

}  // namespace tallowby::boxes
