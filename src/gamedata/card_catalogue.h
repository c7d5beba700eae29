// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The card catalogue: every card's name, theme and price, every theme's name and flag, and the
// recipe of every card that is made by refining. It is read once at start-up from the game's
// card_info.js and only looked up afterwards.
//
// Texts are GB18030 bytes exactly as the file holds them (the file is GBK, taken without
// conversion). Theme ids and prices stay texts: a card belongs to a theme when its themeId text
// equals the theme id in decimal, and it is offered for purchase when its price text is "10".
//
// Malformed input never reads or writes out of range:
// - A lookup with an id outside a table's bounds gives an empty entry.
// - An item whose id lies outside the bounds (card and recipe ids 1..600, theme ids 1..100) is
//   skipped; ids that are not numbers count as 0 and so are skipped too.
// - An item with fewer fields than the ones read is skipped as a whole: a card item needs 4 fields,
//   a recipe item 7, a theme item a "[" with a "]" after it, an id and a name before the "[" and
//   at least two characters (the comma and the flag) after the "]".
// - A list whose marker is missing, or whose closing "];" is missing (a cut-off download), gives
//   no items. A failed download is an empty text and so loads nothing; the choosers are then left
//   as they were.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::ui {
class ComboBox;
}

namespace tallowby::gamedata {

struct CardInfo {
  std::string name;
  std::string themeId;  // as written in the file
  std::string price;    // as written in the file
  bool operator==(const CardInfo&) const = default;
};

struct ThemeInfo {
  std::string name;
  std::string themeFlag;  // one character; "0" offers the theme for purchase
  bool operator==(const ThemeInfo&) const = default;
};

struct ComposeRecipe {
  std::string requiredIds;    // three card ids joined by ","; empty for a card without recipe
  std::string refineSeconds;  // as written in the file
  bool operator==(const ComposeRecipe&) const = default;
};

class CardCatalogue {
 public:
  static constexpr int kMaxCardId = 600;
  static constexpr int kMaxThemeId = 100;
  static constexpr int kMaxRecipeId = 600;

  CardCatalogue();

  // Each gives an empty entry for an id outside its table.
  const CardInfo& Card(std::int64_t cardId) const;
  const ThemeInfo& Theme(std::int64_t themeId) const;
  const ComposeRecipe& Recipe(std::int64_t targetCardId) const;

  // Each writes only inside its table and tells whether it did.
  bool SetCard(std::int64_t cardId, CardInfo info);
  bool SetTheme(std::int64_t themeId, ThemeInfo info);
  bool SetRecipe(std::int64_t targetCardId, ComposeRecipe recipe);

  // The names of the cards in a requiredIds text, in order, joined by ",": "1,2,3" gives
  // "<name 1>,<name 2>,<name 3>". Empty text gives empty text. Exactly three names are always
  // written; a missing part or an unknown id gives an empty name ("5" gives "<name 5>,,").
  std::string RequiredCardNames(std::string_view requiredIds) const;

  // The theme's name for a card's themeId text (empty when the text is no theme id).
  const std::string& ThemeNameOf(const CardInfo& card) const;

 private:
  std::vector<CardInfo> cards_;  // index = id; index 0 unused
  std::vector<ThemeInfo> themes_;
  std::vector<ComposeRecipe> recipes_;
};

// The catalogue the whole process reads (filled by LoadCardCatalogue at start-up). Operations take
// a `const CardCatalogue&` defaulting to this one, so tests pass their own instance.
CardCatalogue& Catalogue();

// RequiredCardNames on the process-wide catalogue.
std::string RequiredCardNames(std::string_view requiredIds);

// One item of the theme list, in file order, as the choosers list it.
struct ThemeEntry {
  int id = 0;
  std::string name;
  std::string themeFlag;
  bool operator==(const ThemeEntry&) const = default;
};

// What one read of a catalogue text found.
struct CatalogueItems {
  std::vector<ThemeEntry> themes;  // only themes with an id inside the table, in file order
  int cards = 0;                   // card items stored (an id given twice counts twice)
  int recipes = 0;                 // recipe items stored
};

// Reads a card_info.js text into `into`: entries the text gives are overwritten, the others keep
// their values. A text whose first 10 bytes are "//theme_id" is the spaced layout: its line feeds
// are removed and the markers have blanks around "=" ("var card_list = [["). Any other text is the
// compact layout ("var card_list=[["). No I/O, no events.
CatalogueItems ReadCardCatalogue(std::string_view text, CardCatalogue& into);

struct ParsedCatalogue {
  CardCatalogue catalogue;
  CatalogueItems items;
};

// ReadCardCatalogue into a fresh catalogue: a pure function of the text.
ParsedCatalogue ParseCardCatalogue(std::string_view text);

// The three theme choosers that loading fills (item text = theme name, data = theme id).
struct ThemeChoosers {
  ui::ComboBox& cards;     // 组合框1: every theme
  ui::ComboBox& purchase;  // 组合框3: themes whose flag is "0"
  ui::ComboBox& refine;    // 组合框4: every theme
};

// Adds the themes to the choosers in order. The choosers are not cleared first.
void AddThemesToChoosers(const std::vector<ThemeEntry>& themes, const ThemeChoosers& choosers);

struct CatalogueLoadSummary {
  std::size_t bytes = 0;  // 0: no answer arrived
  int cards = 0;
  int themes = 0;
  int recipes = 0;
};

// GETs /card/mk/card_info.js from the static host, reads it into `into` and adds its themes to the
// choosers. A failed download changes nothing; the summary lets the caller report it.
CatalogueLoadSummary LoadCardCatalogue(const ThemeChoosers& choosers, CardCatalogue& into = Catalogue());

}  // namespace tallowby::gamedata
