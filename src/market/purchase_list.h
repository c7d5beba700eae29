// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 组合框3 -> 超级列表框6: the cards of the chosen theme that the market sells, for 购买卡片.

#include "gamedata/card_catalogue.h"

namespace tallowby::ui {
class ComboBox;
class ListView;
}  // namespace tallowby::ui

namespace tallowby::market {

// The theme's cards priced "10", numbered from 0, each row's card id its item data (the purchase
// takes the card from there). Fills as every theme chooser does (gamedata/catalogue_choosers.h).
void ListPurchasableCards(const ui::ComboBox& themeChooser, ui::ListView& purchaseList,
                          const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

}  // namespace tallowby::market
