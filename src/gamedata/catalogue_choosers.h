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

#include "gamedata/card_catalogue.h"

namespace tallowby::ui {
class ComboBox;
class ListView;
class MainWindow;
}  // namespace tallowby::ui

namespace tallowby::gamedata {

// Columns of the purchase list 超级列表框6: 序, 卡片名, 价值, 所属套装, id, theme_id.
enum PurchaseColumn { kPurchaseNumber = 0, kPurchaseName, kPurchasePrice, kPurchaseTheme, kPurchaseId, kPurchaseThemeId };

// Columns of the recipe list 超级列表框_我的炼炉1, headed 序, 卡片名称, 币, 所需卡片, 时分, ID,
// 所需卡片ID, 喀喀喀: the column headed 所需卡片ID holds the card's theme id, the last one its recipe's ids.
enum RecipeColumn {
  kRecipeNumber = 0,
  kRecipeName,
  kRecipePrice,
  kRecipeRequiredNames,
  kRecipeDuration,
  kRecipeId,
  kRecipeThemeId,
  kRecipeRequiredIds
};

// 组合框1 -> 组合框2: every card of the theme, text = name, data = card id.
void ListThemeCards(const ui::ComboBox& themeChooser, ui::ComboBox& themeCards,
                    const CardCatalogue& catalogue = Catalogue());

// 组合框3 -> 超级列表框6: the theme's cards priced "10", numbered from 0.
void ListPurchasableCards(const ui::ComboBox& themeChooser, ui::ListView& purchaseList,
                          const CardCatalogue& catalogue = Catalogue());

// 组合框4 -> 超级列表框_我的炼炉1: the theme's cards not priced "10", with the names of the three
// cards each is refined from and the refining time as hours:minutes.
void ListRefinableCards(const ui::ComboBox& themeChooser, ui::ListView& recipeList,
                        const CardCatalogue& catalogue = Catalogue());

// The main window's choosers, for loading and for the bindings below.
ThemeChoosers ChoosersOf(ui::MainWindow& window);

// Binds the selection events of 组合框1, 组合框3 and 组合框4 to the fills above. The catalogue must
// outlive the window.
void ConnectCatalogueChoosers(ui::MainWindow& window, const CardCatalogue& catalogue = Catalogue());

}  // namespace tallowby::gamedata
