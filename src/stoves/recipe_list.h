// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 组合框4 -> 超级列表框_我的炼炉1: the refinable cards of the chosen theme with their recipes, and the
// card of a chosen row for the commands of the recipe menu.

#include <cstdint>

#include "gamedata/card_catalogue.h"

namespace tallowby::ui {
class ComboBox;
class ListView;
}  // namespace tallowby::ui

namespace tallowby::stoves {

// The theme's cards not priced "10", with the names of the three cards each is refined from and
// the refining time as hours:minutes. Each row's item data is its card id. Fills as every theme
// chooser does (gamedata/catalogue_choosers.h).
void ListRefinableCards(const ui::ComboBox& themeChooser, ui::ListView& recipeList,
                        const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// The card id of a row of the refinable cards' list; 0 for no row (-1, or one a newer fill removed).
[[nodiscard]] std::int32_t RefinableCardAt(const ui::ListView& recipeList, int row);

}  // namespace tallowby::stoves
