// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/card_catalogue.h"

#include <utility>

#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

// Turns the downloaded catalogue text into tables indexed by id and fills the theme choosers from
// it. LoadCardCatalogue fetches the text, ReadCardCatalogue picks the markers for its layout and
// hands each list item to a reader, and the readers store through the Set methods, which refuse
// ids outside the table. A lookup of an unknown id yields an empty entry. No method here resizes a
// table, so a returned reference stays valid while its catalogue lives, though a later read may
// change what it shows.
constexpr std::string_view kSpacedLayoutTag = "//theme_id";

struct ListMarkers {
  std::string_view cards;
  std::string_view themes;
  std::string_view recipes;
};

// The card marker keeps its "var " because "card_list=[[" alone also occurs inside
// "theme_card_list=[[" and could match the wrong list.
constexpr ListMarkers kCompactMarkers{"var card_list=[[", "theme_card_list=[[", "theme_compose_list=[["};
constexpr ListMarkers kSpacedMarkers{"var card_list = [[", "theme_card_list = [[", "theme_compose_list = [["};

// Where the lists of one text go.
struct Reader {
  CardCatalogue& catalogue;
  CatalogueItems& items;
};

template <typename T>
const T& EntryAt(const std::vector<T>& table, std::int64_t id) {
  // One shared empty entry per type, so a miss can be returned by reference like a hit.
  static const T empty{};
  if (id < 1 || id >= static_cast<std::int64_t>(table.size())) return empty;
  return table[static_cast<std::size_t>(id)];
}

template <typename T>
bool StoreAt(std::vector<T>& table, std::int64_t id, T entry) {
  if (id < 1 || id >= static_cast<std::int64_t>(table.size())) return false;
  table[static_cast<std::size_t>(id)] = std::move(entry);
  return true;
}

// Names are written in quotes; the quotes are the first and last byte whatever they are.
std::string Unquoted(std::string_view field) {
  if (field.size() < 2) return {};
  return std::string(field.substr(1, field.size() - 2));
}

// The items of one list: the text between its marker (which ends in "[[") and the "]]" before
// the first "];" after it, split at "],[". A missing marker or end gives no items.
std::vector<std::string> ListItems(std::string_view text, std::string_view marker) {
  const int y = text::Find(text, marker);
  if (y == text::kNotFound) return {};
  const int z = text::Find(text, "];", y);
  if (z == text::kNotFound) return {};
  const int first = y + static_cast<int>(marker.size());
  // For "var card_list=[[1,2],[3,4]];" the marker has 16 bytes, so first is 17; "];" is found at
  // 27, and ending before 26 leaves "1,2],[3,4", which splits into "1,2" and "3,4".
  return text::Split(text::Between(text, first, z - 1), "],[");
}

void ReadCardItem(std::string_view item, Reader& out) {
  const auto fields = text::Split(item, ",");
  if (fields.size() < 4) return;
  CardInfo info{Unquoted(fields[2]), fields[1], fields[3]};
  // Counts items stored, not distinct cards: a repeated id replaces the earlier entry and counts
  // again.
  if (out.catalogue.SetCard(text::ToInt64(fields[0]), std::move(info))) ++out.items.cards;
}

// "<id>,<name>,[<the theme's cards>],<flag>,...": only the id, the name and the flag are used.
void ReadThemeItem(std::string_view item, Reader& out) {
  const int open = text::Find(item, "[");
  if (open == text::kNotFound) return;
  const int close = text::Find(item, "]", open);
  if (close == text::kNotFound) return;
  // The bracketed card ids hold commas too, so only the text before "[" is split. For
  // 7,"Sea",[1,2],0,5 the head gives 7 and "Sea", the tail is ",0,5", and its second byte is the
  // flag 0.
  const auto head = text::Split(text::Between(item, 1, open), ",");
  const std::string tail = text::From(item, close + 1);
  if (head.size() < 2 || tail.size() < 2) return;

  const std::int64_t id = text::ToInt64(head[0]);
  ThemeEntry entry{0, Unquoted(head[1]), tail.substr(1, 1)};
  // A theme the table refuses is left out of the list as well, so the choosers offer no id that
  // cannot be looked up.
  if (!out.catalogue.SetTheme(id, ThemeInfo{entry.name, entry.themeFlag})) return;
  entry.id = static_cast<int>(id);
  out.items.themes.push_back(std::move(entry));
}

void ReadRecipeItem(std::string_view item, Reader& out) {
  const auto fields = text::Split(item, ",");
  if (fields.size() < 7) return;
  // The item 9,1,120,11,12,13,50 stores "11,12,13" under card 120, in the comma form that
  // RequiredCardNames splits again. The last recipe for a target wins.
  ComposeRecipe recipe{fields[3] + "," + fields[4] + "," + fields[5], fields[6]};
  if (out.catalogue.SetRecipe(text::ToInt64(fields[2]), std::move(recipe))) ++out.items.recipes;
}

}  // namespace

// One place more than the highest id lets an id serve as its own index; place 0 stays empty
// because ids below 1 are refused.
CardCatalogue::CardCatalogue() : cards_(kMaxCardId + 1), themes_(kMaxThemeId + 1), recipes_(kMaxRecipeId + 1) {}

const CardInfo& CardCatalogue::Card(std::int64_t cardId) const { return EntryAt(cards_, cardId); }
const ThemeInfo& CardCatalogue::Theme(std::int64_t themeId) const { return EntryAt(themes_, themeId); }
const ComposeRecipe& CardCatalogue::Recipe(std::int64_t targetCardId) const { return EntryAt(recipes_, targetCardId); }

bool CardCatalogue::SetCard(std::int64_t cardId, CardInfo info) { return StoreAt(cards_, cardId, std::move(info)); }
bool CardCatalogue::SetTheme(std::int64_t themeId, ThemeInfo info) { return StoreAt(themes_, themeId, std::move(info)); }
bool CardCatalogue::SetRecipe(std::int64_t targetCardId, ComposeRecipe recipe) {
  return StoreAt(recipes_, targetCardId, std::move(recipe));
}

std::string CardCatalogue::RequiredCardNames(std::string_view requiredIds) const {
  if (requiredIds.empty()) return {};
  const auto parts = text::Split(requiredIds, ",");
  const auto nameOf = [&](std::size_t i) -> const std::string& {
    // A missing id is looked up as 0, which gives an empty name, so the result keeps its two
    // separating commas: two ids named A and B give "A,B,".
    return Card(i < parts.size() ? text::ToInt64(parts[i]) : 0).name;
  };
  return nameOf(0) + "," + nameOf(1) + "," + nameOf(2);
}

const std::string& CardCatalogue::ThemeNameOf(const CardInfo& card) const {
  return Theme(text::ToInt64(card.themeId)).name;
}

CardCatalogue& Catalogue() {
  // Built on the first call and shared by the whole process from then on.
  static CardCatalogue catalogue;
  return catalogue;
}

std::string RequiredCardNames(std::string_view requiredIds) { return Catalogue().RequiredCardNames(requiredIds); }

CatalogueItems ReadCardCatalogue(std::string_view text, CardCatalogue& into) {
  // Declared outside the branch because text becomes a view of it and is read until the end of the
  // function.
  std::string joined;
  ListMarkers markers = kCompactMarkers;
  if (text::StartsWith(text, kSpacedLayoutTag)) {
    // Lists spread over lines become one line, so "],\n[" splits like "],[".
    joined = text::ReplaceAll(text, "\n", "");
    text = joined;
    markers = kSpacedMarkers;
  }

  CatalogueItems items;
  Reader out{into, items};
  // Nothing is cleared first, so entries this text does not mention keep what an earlier read
  // stored.
  for (const auto& item : ListItems(text, markers.cards)) ReadCardItem(item, out);
  for (const auto& item : ListItems(text, markers.themes)) ReadThemeItem(item, out);
  for (const auto& item : ListItems(text, markers.recipes)) ReadRecipeItem(item, out);
  return items;
}

ParsedCatalogue ParseCardCatalogue(std::string_view text) {
  ParsedCatalogue parsed;
  // Fills a catalogue of its own and leaves the shared one untouched.
  parsed.items = ReadCardCatalogue(text, parsed.catalogue);
  return parsed;
}

void AddThemesToChoosers(const std::vector<ThemeEntry>& themes, const ThemeChoosers& choosers) {
  for (const auto& theme : themes) {
    choosers.cards.AddItem(theme.name, theme.id);
    // The purchase chooser takes only themes whose flag is exactly "0"; the other two take every
    // theme.
    if (theme.themeFlag == "0") choosers.purchase.AddItem(theme.name, theme.id);
    choosers.refine.AddItem(theme.name, theme.id);
  }
}

CatalogueLoadSummary LoadCardCatalogue(const ThemeChoosers& choosers, CardCatalogue& into) {
  const std::string url = transport::HostUrl(transport::Hosts().statics, transport::endpoint::kCatalogPath);
  const transport::Bytes answer = transport::Request(url, "GET", "", "", transport::AnswerKind::Catalogue);
  // An answer without the markers, an empty one included, stores nothing and gives zero counts, so
  // the summary shows the failure while the catalogue keeps its earlier entries.
  const CatalogueItems items = ReadCardCatalogue(answer, into);
  AddThemesToChoosers(items.themes, choosers);
  return {answer.size(), items.cards, static_cast<int>(items.themes.size()), items.recipes};
}

}  // namespace tallowby::gamedata
