// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far the account is from completing each theme: of every theme's cards, which it holds in its
// boxes and which it still lacks. A pure function of the catalogue and the held cards.

#include <string>
#include <vector>

namespace tallowby::gamedata {

class CardCatalogue;

struct ThemeProgress {
  int themeId = 0;
  std::string name;          // the theme's name (GB18030)
  int held = 0;              // distinct cards of the theme the boxes hold
  int total = 0;             // cards of the theme in the catalogue
  std::vector<int> missing;  // the theme's cards not held, by id
  bool operator==(const ThemeProgress&) const = default;
};

// The cards of theme `themeId` in id order (none for a theme the catalogue does not name).
std::vector<int> ThemeCards(int themeId, const CardCatalogue& catalogue);

// Every named theme that has cards, the most complete first (by the share held, then by the theme
// id). A card counts once however many copies the boxes hold; ids the catalogue does not know are
// ignored.
std::vector<ThemeProgress> ThemeProgressOf(const std::vector<int>& heldCards, const CardCatalogue& catalogue);

}  // namespace tallowby::gamedata
