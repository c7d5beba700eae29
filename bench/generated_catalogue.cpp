// SPDX-License-Identifier: GPL-3.0-or-later
#include "generated_catalogue.h"

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::bench {
namespace {

// Builds the script by arithmetic on card and theme numbers, with no random input, so a layout
// gives the same bytes on every run. GeneratedCatalogue has List join the items of each large
// array, and the item writers share one numbering from 1, so the ids in one list match those in
// the others.
constexpr int kThemes = 100;
constexpr int kCardsPerTheme = 6;
constexpr int kCards = kThemes * kCardsPerTheme;

using text::Decimal;

// Integer division groups the cards: 6 gives 5 / 6 + 1 = 1, and 7 gives 6 / 6 + 1 = 2.
int ThemeOf(int card) { return (card - 1) / kCardsPerTheme + 1; }

std::string CardItem(int card) {
  // True for the first three cards of a theme, whose fourth field is 10. The others get 20 to 80
  // by card % 4: card 5 gets 40, card 11 gets 80.
  const bool marketCard = (card - 1) % kCardsPerTheme < 3;
  return "[" + Decimal(card) + "," + Decimal(ThemeOf(card)) + ",\"" + text::Gb("魔卡") + Decimal(card) + "\"," +
         (marketCard ? "10" : Decimal(20 * ((card % 4) + 1))) + ",0]";
}

// The theme's card list is broken over two lines in the spaced layout, as in the published file.
std::string ThemeItem(int theme, const std::string& lineBreak) {
  std::string cards;
  for (int i = 1; i <= kCardsPerTheme; ++i) {
    cards += Decimal((theme - 1) * kCardsPerTheme + i);
    if (i < kCardsPerTheme) cards += i == 3 ? "," + lineBreak : ",";
  }
  return "[" + Decimal(theme) + ",\"" + text::Gb("套装") + Decimal(theme) + "\",[" + cards + "]," +
         (theme % 3 == 0 ? "1" : "0") + "," + Decimal(theme % 5) + "]";
}

std::string RecipeItem(int card) {
  // The number just before the theme's first card. Card 10 is in theme 2, so base is 6, the recipe
  // names cards 7, 8 and 9, and the last field is 600 * 11 = 6600.
  const int base = (ThemeOf(card) - 1) * kCardsPerTheme;
  return "[" + Decimal(card) + "," + Decimal(ThemeOf(card)) + "," + Decimal(card) + "," + Decimal(base + 1) + "," +
         Decimal(base + 2) + "," + Decimal(base + 3) + "," + Decimal(600 * (card % 48 + 1)) + "]";
}

template <typename Item>
std::string List(std::string_view marker, int count, const std::string& lineBreak, Item item) {
  std::string list(marker);  // ends with the list's opening bracket
  for (int i = 1; i <= count; ++i) {
    if (i > 1) list += "," + lineBreak;
    list += item(i);
  }
  return list + "];";
}

}  // namespace

std::string GeneratedCatalogue(CatalogueLayout layout) {
  const bool spaced = layout == CatalogueLayout::Spaced;
  // Empty in the compact layout, which still ends each statement with a newline.
  const std::string lineBreak = spaced ? "\n" : "";
  const std::string eq = spaced ? " = " : "=";
  std::string text = spaced ? "//theme_id: generated catalogue\n" : "/* generated catalogue */\n";
  text += List("var card_list" + eq + "[", kCards, lineBreak, CardItem) + "\n";
  // The lambda hands ThemeItem the line break, since List calls an item writer with the number
  // alone.
  text += List("var theme_card_list" + eq + "[", kThemes, lineBreak,
               [&](int theme) { return ThemeItem(theme, lineBreak); }) +
          "\n";
  text += List("var theme_compose_list" + eq + "[", kCards, lineBreak, RecipeItem) + "\n";
  text += "var gift_list" + eq + "[[1,2,3]];\n";
  return text;
}

}  // namespace tallowby::bench
