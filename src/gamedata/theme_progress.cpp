// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/theme_progress.h"

#include <algorithm>
#include <set>

#include "gamedata/card_catalogue.h"
#include "text/text.h"

namespace tallowby::gamedata {

// Both functions walk the catalogue by id and match a card to its theme by comparing text, because
// the card keeps its theme id as a string; an entry with an empty name counts as absent.
// ThemeCards yields the bare id list, while ThemeProgressOf splits the same membership into held
// and missing and then ranks the themes.
std::vector<int> ThemeCards(int themeId, const CardCatalogue& catalogue) {
  std::vector<int> cards;
  if (catalogue.Theme(themeId).name.empty()) return cards;
  const std::string themeText = text::Decimal(themeId);
  for (int cardId = 1; cardId <= CardCatalogue::kMaxCardId; ++cardId) {
    const CardInfo& card = catalogue.Card(cardId);
    if (!card.name.empty() && card.themeId == themeText) cards.push_back(cardId);
  }
  return cards;
}

std::vector<ThemeProgress> ThemeProgressOf(const std::vector<int>& heldCards, const CardCatalogue& catalogue) {
  // The set drops repeated copies: three copies of card 5 add one to its theme.
  const std::set<int> held(heldCards.begin(), heldCards.end());
  std::vector<ThemeProgress> themes;
  for (int themeId = 1; themeId <= CardCatalogue::kMaxThemeId; ++themeId) {
    const ThemeInfo& theme = catalogue.Theme(themeId);
    if (theme.name.empty()) continue;
    ThemeProgress progress{themeId, theme.name, 0, 0, {}};
    const std::string themeText = text::Decimal(themeId);
    for (int cardId = 1; cardId <= CardCatalogue::kMaxCardId; ++cardId) {
      const CardInfo& card = catalogue.Card(cardId);
      if (card.name.empty() || card.themeId != themeText) continue;
      ++progress.total;
      if (held.contains(cardId)) {
        ++progress.held;
      } else {
        progress.missing.push_back(cardId);
      }
    }
    // Leaving out themes without cards also keeps a total of zero out of the comparison below.
    if (progress.total > 0) themes.push_back(std::move(progress));
  }
  // held/total compared as cross products: no rounding between two themes of equal share.
  std::stable_sort(themes.begin(), themes.end(), [](const ThemeProgress& a, const ThemeProgress& b) {
    // 2 of 3 against 3 of 5 gives 2*5 = 10 > 3*3 = 9, so the first goes ahead. Equal products keep
    // the loop's id order, as the sort is stable.
    return static_cast<long long>(a.held) * b.total > static_cast<long long>(b.held) * a.total;
  });
  return themes;
}

}  // namespace tallowby::gamedata
