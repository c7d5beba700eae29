// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/catalogue_choosers.h"

#include "text/text.h"
#include "ui/controls.h"

namespace tallowby::gamedata {

std::string ChosenTheme(const ui::ComboBox& chooser) {
  // No current item gives empty text, for which ForEachThemeCard returns at once; data 7 gives
  // "7", matched against themeId as text.
  if (chooser.CurrentIndex() < 0) return {};
  return text::Decimal(chooser.CurrentData());
}

void ListThemeCards(const ui::ComboBox& themeChooser, ui::ComboBox& themeCards, const CardCatalogue& catalogue) {
  // Copied before pending events can run, so a choice changed during the fill cannot alter which
  // theme this loop adds.
  const std::string themeId = ChosenTheme(themeChooser);
  const ui::FillTicket ticket(&themeCards);
  themeCards.Clear();
  ForEachThemeCard(catalogue, themeId, ticket, [](const CardInfo&) { return true; },
                   [&](int id, const CardInfo& card) { themeCards.AddItem(card.name, id); });
}

}  // namespace tallowby::gamedata
