// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/purchase_list.h"

#include <string>

#include "gamedata/catalogue_choosers.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::market {

using gamedata::CardInfo;
using ui::PurchaseColumn;

// Rebuilds the list from nothing on each call, so row numbers restart at 0 whenever the theme
// changes.
void ListPurchasableCards(const ui::ComboBox& themeChooser, ui::ListView& purchaseList,
                          const gamedata::CardCatalogue& catalogue) {
  const std::string themeId = gamedata::ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&purchaseList);
  purchaseList.DeleteAllRows();
  // Counts the rows added rather than the theme's cards, so cards that IsMarketPriced filters out
  // leave no gaps: the first row reads "0", the next "1". It is a label only; the cells are set
  // through the row AppendRow returns.
  int n = 0;
  gamedata::ForEachThemeCard(catalogue, themeId, ticket, gamedata::IsMarketPriced, [&](int id, const CardInfo& card) {
    const int row = purchaseList.AppendRow(text::Decimal(n++));
    purchaseList.SetCell(row, PurchaseColumn::kName, card.name);
    purchaseList.SetCell(row, PurchaseColumn::kPrice, card.price);
    purchaseList.SetCell(row, PurchaseColumn::kThemeName, catalogue.ThemeNameOf(card));
    purchaseList.SetCell(row, PurchaseColumn::kCardId, text::Decimal(id));
    purchaseList.SetCell(row, PurchaseColumn::kThemeId, card.themeId);
    purchaseList.SetItemData(row, id);
  });
}

}  // namespace tallowby::market
