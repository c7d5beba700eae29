// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the three theme choosers show when the user picks a theme: the theme's cards in 组合框2,
// its purchasable cards in 超级列表框6 and its refinable cards with their recipes in
// 超级列表框_我的炼炉1.
//
// Each fill takes the chosen theme from the chooser's current item (its data is the theme id),
// empties its target, then visits the card ids 1..600 in order. Pending window events run before
// each card is added, so a handler may start nested inside a fill:
// - a nested fill of the same target supersedes the running one, which stops where it is, so the
//   target shows the newest choice and never a mix of two themes;
// - any other change to the target meanwhile is harmless (rows are written by the index the
//   append returned, before events run again).
// With no item chosen (the chooser was cleared) the target is emptied and stays empty.

#include <cstdint>

#include "gamedata/card_catalogue.h"
#include "runtime/signal.h"

namespace tallowby::ui {
class ComboBox;
class ListView;
struct PurchasePage;
struct SecondaryAccountsPage;
struct StovePage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {

// 组合框1 -> 组合框2: every card of the theme, text = name, data = card id.
void ListThemeCards(const ui::ComboBox& themeChooser, ui::ComboBox& themeCards,
                    const CardCatalogue& catalogue = Catalogue());

// 组合框3 -> 超级列表框6: the theme's cards priced "10", numbered from 0, each row's card id its item data.
void ListPurchasableCards(const ui::ComboBox& themeChooser, ui::ListView& purchaseList,
                          const CardCatalogue& catalogue = Catalogue());

// 组合框4 -> 超级列表框_我的炼炉1: the theme's cards not priced "10", with the names of the three
// cards each is refined from and the refining time as hours:minutes. Each row's item data is its
// card id, for the commands that act on the chosen row.
void ListRefinableCards(const ui::ComboBox& themeChooser, ui::ListView& recipeList,
                        const CardCatalogue& catalogue = Catalogue());

// The card id of a row of the refinable cards' list; 0 for no row (-1, or one a newer fill removed).
[[nodiscard]] std::int32_t RefinableCardAt(const ui::ListView& recipeList, int row);

// Binds the selection events of 组合框1, 组合框3 and 组合框4 to the fills above for as long as it
// lives. The pages and the catalogue must outlive it.
class CatalogueChoosersController {
 public:
  CatalogueChoosersController(ui::SecondaryAccountsPage& secondary, ui::PurchasePage& purchase, ui::StovePage& stove,
                              const CardCatalogue& catalogue = Catalogue());
  CatalogueChoosersController(const CatalogueChoosersController&) = delete;
  CatalogueChoosersController& operator=(const CatalogueChoosersController&) = delete;

  // The three theme choosers, for loading the catalogue into them.
  ThemeChoosers Choosers() const;

 private:
  ui::SecondaryAccountsPage& secondary_;
  ui::PurchasePage& purchase_;
  ui::StovePage& stove_;
  runtime::Connections connections_;
};

}  // namespace tallowby::gamedata
