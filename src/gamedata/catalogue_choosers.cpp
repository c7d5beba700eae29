// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/catalogue_choosers.h"

#include <cstdint>
#include <map>
#include <string>

#include "runtime/pending_events.h"
#include "text/duration.h"
#include "text/text.h"
#include "ui/fill_ticket.h"
#include "ui/controls.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/stove_page.h"

namespace tallowby::gamedata {
namespace {

using ui::PurchaseColumn;
using ui::RecipeColumn;

// The price of the cards the market sells; every other card is made by refining.
const std::string kMarketPrice = "10";


// The chosen theme id as the decimal text the cards' themeId is compared with; empty when no
// item is chosen.
std::string ChosenTheme(const ui::ComboBox& chooser) {
  if (chooser.CurrentIndex() < 0) return {};
  return text::Decimal(chooser.CurrentData());
}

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

bool AnyCard(const CardInfo&) { return true; }
bool Purchasable(const CardInfo& card) { return card.price == kMarketPrice; }
bool Refinable(const CardInfo& card) { return card.price != kMarketPrice; }

}  // namespace

void ListThemeCards(const ui::ComboBox& themeChooser, ui::ComboBox& themeCards, const CardCatalogue& catalogue) {
  const std::string themeId = ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&themeCards);
  themeCards.Clear();
  ForEachThemeCard(catalogue, themeId, ticket, AnyCard,
                   [&](int id, const CardInfo& card) { themeCards.AddItem(card.name, id); });
}

void ListPurchasableCards(const ui::ComboBox& themeChooser, ui::ListView& purchaseList,
                          const CardCatalogue& catalogue) {
  const std::string themeId = ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&purchaseList);
  purchaseList.DeleteAllRows();
  int n = 0;
  ForEachThemeCard(catalogue, themeId, ticket, Purchasable, [&](int id, const CardInfo& card) {
    const int row = purchaseList.AppendRow(text::Decimal(n++));
    purchaseList.SetCell(row, PurchaseColumn::kName, card.name);
    purchaseList.SetCell(row, PurchaseColumn::kPrice, card.price);
    purchaseList.SetCell(row, PurchaseColumn::kThemeName, catalogue.ThemeNameOf(card));
    purchaseList.SetCell(row, PurchaseColumn::kCardId, text::Decimal(id));
    purchaseList.SetCell(row, PurchaseColumn::kThemeId, card.themeId);
    purchaseList.SetItemData(row, id);  // the purchase takes the card from here, not from a cell
  });
}

void ListRefinableCards(const ui::ComboBox& themeChooser, ui::ListView& recipeList, const CardCatalogue& catalogue) {
  const std::string themeId = ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&recipeList);
  recipeList.DeleteAllRows();
  int n = 0;
  ForEachThemeCard(catalogue, themeId, ticket, Refinable, [&](int id, const CardInfo& card) {
    const ComposeRecipe& recipe = catalogue.Recipe(id);
    const int row = recipeList.AppendRow(text::Decimal(n++));
    recipeList.SetCell(row, RecipeColumn::kName, card.name);
    recipeList.SetCell(row, RecipeColumn::kPrice, card.price);
    recipeList.SetCell(row, RecipeColumn::kRequiredNames, catalogue.RequiredCardNames(recipe.requiredIds));
    recipeList.SetCell(row, RecipeColumn::kDuration, text::FormatDuration(text::ToInt64(recipe.refineSeconds), true));
    recipeList.SetCell(row, RecipeColumn::kCardId, text::Decimal(id));
    recipeList.SetCell(row, RecipeColumn::kThemeId, card.themeId);
    recipeList.SetCell(row, RecipeColumn::kRequiredIds, recipe.requiredIds);
    recipeList.SetItemData(row, id);
  });
}

std::int32_t RefinableCardAt(const ui::ListView& recipeList, int row) {
  return static_cast<std::int32_t>(recipeList.ItemData(row));
}

CatalogueChoosersController::CatalogueChoosersController(ui::SecondaryAccountsPage& secondary,
                                                         ui::PurchasePage& purchase, ui::StovePage& stove,
                                                         const CardCatalogue& catalogue)
    : secondary_(secondary), purchase_(purchase), stove_(stove) {
  const CardCatalogue* c = &catalogue;
  connections_ += secondary.themeChooser.selectionChanged.Connect(
      [this, c] { ListThemeCards(secondary_.themeChooser, secondary_.themeCards, *c); });
  connections_ += purchase.purchaseThemeChooser.selectionChanged.Connect(
      [this, c] { ListPurchasableCards(purchase_.purchaseThemeChooser, purchase_.purchaseList, *c); });
  connections_ += stove.recipeThemeChooser.selectionChanged.Connect(
      [this, c] { ListRefinableCards(stove_.recipeThemeChooser, stove_.recipeList, *c); });
}

ThemeChoosers CatalogueChoosersController::Choosers() const {
  return {secondary_.themeChooser, purchase_.purchaseThemeChooser, stove_.recipeThemeChooser};
}

}  // namespace tallowby::gamedata
