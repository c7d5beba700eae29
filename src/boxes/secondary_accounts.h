// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 小号管理: the cards in the ExchangeBoxes of the accounts listed under 指定小号, read without
// logging them in.

#include <cstdint>

#include "boxes/secondary_answer.h"
#include "ui/fill_ticket.h"

namespace tallowby::ui {
class ListView;
struct SecondaryAccountsPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

// 刷新小号: empties 超级列表框7 and reads every account of 指定小号 in order. A piece that is not a
// QQ number (digits, not 0) is skipped with one line; empty pieces are passed over. A refresh
// started while one runs takes over the list; the earlier one stops.
void RefreshSecondaryAccounts(ui::SecondaryAccountsPage& page, gamedata::GameContext& context);

// Requests account `qq`'s profile and appends a row for each occupied ExchangeBox slot. Pending
// window events run before each card element. False once a later fill of the list (`ticket`
// names this one) has taken it over.
[[nodiscard]] bool ReadSecondaryAccount(ui::SecondaryAccountsPage& page, std::int64_t qq, gamedata::GameContext& context,
                          const ui::FillTicket& ticket);

// Appends the rows of one read answer: occupied slots only, in answer order, with the slot, the
// card's name, price and theme, the owner and the restriction text. Pending window events run
// before each card element. False once a later fill has taken the list over.
bool ShowSecondaryCards(ui::ListView& list, std::int64_t qq, const SecondaryAnswer& answer,
                        const gamedata::CardCatalogue& catalogue, const ui::FillTicket& ticket);

}  // namespace tallowby::boxes
