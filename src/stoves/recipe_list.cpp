// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/recipe_list.h"

#include <string>

#include "gamedata/catalogue_choosers.h"
#include "text/duration.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {

using gamedata::CardInfo;
using ui::RecipeColumn;

// Rebuilds the list from the theme selected in the chooser, joining each card's catalogue entry
// with its recipe in one row. The callback runs per card that passes the filter and writes both
// the visible cells and the row's item data. RefinableCardAt later reads that item data, so a menu
// command need not parse cell text.
void ListRefinableCards(const ui::ComboBox& themeChooser, ui::ListView& recipeList,
                        const gamedata::CardCatalogue& catalogue) {
  const std::string themeId = gamedata::ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&recipeList);
  recipeList.DeleteAllRows();
  int n = 0;
  const auto refinable = [](const CardInfo& card) { return !gamedata::IsMarketPriced(card); };
  gamedata::ForEachThemeCard(catalogue, themeId, ticket, refinable, [&](int id, const CardInfo& card) {
    const gamedata::ComposeRecipe& recipe = catalogue.Recipe(id);
    // The counter advances only here, so numbering starts at 0 without gaps for filtered-out
    // cards; cells are addressed by the returned row, not by this number.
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

// The narrowing loses nothing for rows filled above, whose item data was set from an int id.
std::int32_t RefinableCardAt(const ui::ListView& recipeList, int row) {
  return static_cast<std::int32_t>(recipeList.ItemData(row));
}

}  // namespace tallowby::stoves
