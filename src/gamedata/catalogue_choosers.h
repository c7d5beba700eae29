// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the theme choosers show when the user picks a theme, and what their fills share. Each area
// fills its own target from its own chooser and binds it in its own controller: the theme's cards
// (组合框1 -> 组合框2, the secondary accounts' page, here), the purchasable cards (组合框3 ->
// 超级列表框6, the market) and the refinable cards with their recipes (组合框4 ->
// 超级列表框_我的炼炉1, the stoves).
//
// Each fill takes the chosen theme from the chooser's current item (its data is the theme id),
// empties its target, then visits the card ids 1..600 in order. Pending window events run before
// each card is added, so a handler may start nested inside a fill:
// - a nested fill of the same target supersedes the running one, which stops where it is, so the
//   target shows the newest choice and never a mix of two themes;
// - any other change to the target meanwhile is harmless (rows are written by the index the
//   append returned, before events run again).
// With no item chosen (the chooser was cleared) the target is emptied and stays empty.

#include <string>

#include "gamedata/card_catalogue.h"
#include "runtime/pending_events.h"
#include "ui/fill_ticket.h"

namespace tallowby::ui {
class ComboBox;
}  // namespace tallowby::ui

namespace tallowby::gamedata {

// The price of the cards the market sells; every other card is made by refining.
inline constexpr std::string_view kMarketPrice = "10";
inline bool IsMarketPriced(const CardInfo& card) { return card.price == kMarketPrice; }

// The chosen theme id as the decimal text the cards' themeId is compared with; empty when no
// item is chosen.
std::string ChosenTheme(const ui::ComboBox& chooser);

// Calls add(id, card) for every card of the theme that `wanted` accepts, letting pending events
// run before each; stops when a nested fill of the same target has taken over.
template <typename Wanted, typename Add>
void ForEachThemeCard(const CardCatalogue& catalogue, const std::string& themeId, const ui::FillTicket& ticket,
                      Wanted wanted, Add add) {
  if (themeId.empty()) return;
  for (int id = 1; id <= CardCatalogue::kMaxCardId; ++id) {
    const CardInfo& card = catalogue.Card(id);
    if (card.themeId != themeId || !wanted(card)) continue;
    runtime::ProcessPendingEvents();
    if (ticket.Superseded()) return;
    add(id, card);
  }
}

// 组合框1 -> 组合框2: every card of the theme, text = name, data = card id.
void ListThemeCards(const ui::ComboBox& themeChooser, ui::ComboBox& themeCards,
                    const CardCatalogue& catalogue = Catalogue());

}  // namespace tallowby::gamedata
