// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/catalogue.h"

#include <cstdlib>
#include <sstream>

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {

// Turns a line-based text of themes and cards into lookup tables and writes them out again as a
// script for the client. Parse hands each line to ParseTheme or ParseCard, then derives the theme
// and market lists from the finished card map, and lets Validate check what one line alone cannot
// show. A catalogue that Parse returns has passed all these checks. CardInfoScript depends on
// that, since it puts names between quotes without escaping them. Embedded takes the same path
// once, over the built-in text.
extern const std::string_view kEmbeddedCatalogue;

namespace {

bool ReadInt(const std::string& field, int* value) {
  // Nine digits reach at most 999999999, which fits an int, so atoi cannot overflow. Signs are
  // refused, leading zeros are accepted, and *value is left alone on failure.
  if (field.empty() || field.size() > 9) return false;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::atoi(field.c_str());
  return true;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  // Splitting at whitespace also drops a carriage return at the line's end, and means that a name
  // cannot contain a space.
  std::istringstream in{std::string(line)};
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// The client cuts the script at "],[", "," and quotes and reads byte positions in GBK; a name
// must keep all of them intact even in the trail bytes of its double-byte characters.
std::string CheckName(const std::string& utf8) {
  if (utf8.empty()) return "empty name";
  const std::string gbk = text::Utf8ToGb18030(utf8);
  // The round trip finds characters that the conversion dropped or replaced.
  if (text::Gb18030ToUtf8(gbk) != utf8) return "name not representable in GBK";
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte >= 0x81) {
      // In GB18030 a second byte from 0x30 to 0x39 marks a four-byte character, while a GBK trail
      // byte starts at 0x40.
      if (i + 1 < gbk.size() && static_cast<unsigned char>(gbk[i + 1]) >= 0x30 &&
          static_cast<unsigned char>(gbk[i + 1]) <= 0x39) {
        return "name outside GBK";  // a four-byte GB18030 sequence
      }
      // The trail byte is checked here and then skipped, so it is not read as a character of its
      // own. It can equal 0x5B, 0x5C or 0x5D, which are the bytes of '[', '\' and ']'.
      ++i;
      if (i < gbk.size() && std::string_view("[],\";\\").find(gbk[i]) != std::string_view::npos) {
        return "name holds a reserved byte in GBK";
      }
      continue;
    }
    if (std::string_view("[],\";\\'<>&").find(gbk[i]) != std::string_view::npos || byte < 0x21) {
      return "name holds a reserved character";
    }
  }
  return {};
}

// Returns an empty string when the line was stored, else the reason it was refused; CheckName and
// ParseCard do the same.
std::string ParseTheme(const std::vector<std::string>& w, std::map<int, CatalogueTheme>* themes) {
  CatalogueTheme theme;
  if (w.size() != 4 || !ReadInt(w[1], &theme.id) || !ReadInt(w[2], &theme.flag)) {
    return "theme line needs: theme <id> <flag> <name>";
  }
  if (theme.id < 1 || theme.id > kMaxThemeId) return "theme id out of range";
  if (theme.flag > 9) return "theme flag must be one digit";
  theme.name = w[3];
  if (std::string e = CheckName(theme.name); !e.empty()) return e;
  // emplace keeps the entry already there, so a repeated id is reported instead of replacing the
  // first theme.
  if (!themes->emplace(theme.id, theme).second) return "theme id repeated";
  return {};
}

std::string ParseCard(const std::vector<std::string>& w, std::map<int, CatalogueCard>* cards) {
  CatalogueCard card;
  // Five words make a plain card, seven a refined one. "card 12 3 40 Name 5,6,7 600" gives card 12
  // of theme 3 at price 40, refined from cards 5, 6 and 7 in 600 seconds.
  if ((w.size() != 5 && w.size() != 7) || !ReadInt(w[1], &card.id) || !ReadInt(w[2], &card.themeId) ||
      !ReadInt(w[3], &card.price)) {
    return "card line needs: card <id> <theme> <price> <name> [<a>,<b>,<c> <seconds>]";
  }
  if (card.id < 1 || card.id > kMaxCardId) return "card id out of range";
  card.name = w[4];
  if (std::string e = CheckName(card.name); !e.empty()) return e;
  if (w.size() == 7) {
    // The recipe has to be one word: "5, 6, 7" would be split into three, and the line refused for
    // its word count.
    const auto parts = text::Split(w[5], ",");
    if (parts.size() != 3) return "a recipe names three cards";
    for (int k = 0; k < 3; ++k) {
      // Zero is refused because Refinable takes a first source of 0 to mean that there is no
      // recipe.
      if (!ReadInt(parts[k], &card.sources[k]) || card.sources[k] < 1) return "bad recipe card id";
    }
    if (!ReadInt(w[6], &card.refineSeconds) || card.refineSeconds < 1) return "bad refining time";
  }
  if (!cards->emplace(card.id, card).second) return "card id repeated";
  return {};
}

}  // namespace

std::optional<Catalogue> Catalogue::Parse(std::string_view utf8, std::string* error) {
  Catalogue catalogue;
  int lineNumber = 0;
  for (const std::string& line : text::Split(utf8, "\n")) {
    ++lineNumber;
    const auto words = Words(line);
    if (words.empty() || words[0].starts_with("#")) continue;
    std::string problem;
    if (words[0] == "theme") {
      problem = ParseTheme(words, &catalogue.themes_);
    } else if (words[0] == "card") {
      problem = ParseCard(words, &catalogue.cards_);
    } else {
      problem = "unknown line kind";
    }
    if (!problem.empty()) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + problem;
      return std::nullopt;
    }
  }
  // Linking waits until all lines are read, so a card may stand before its theme in the text. The
  // map runs in id order, which leaves both lists ascending whatever the order of the lines.
  for (auto& [id, card] : catalogue.cards_) {
    auto theme = catalogue.themes_.find(card.themeId);
    // A card with an unknown theme is passed over here and makes Validate fail below.
    if (theme != catalogue.themes_.end()) theme->second.cards.push_back(id);
    if (card.price == kMarketPrice) catalogue.marketCards_.push_back(id);
  }
  if (std::string problem = catalogue.Validate(); !problem.empty()) {
    if (error) *error = problem;
    return std::nullopt;
  }
  return catalogue;
}

std::string Catalogue::Validate() const {
  for (const auto& [id, card] : cards_) {
    const std::string who = "card " + std::to_string(id) + ": ";
    if (!themes_.contains(card.themeId)) return who + "unknown theme";
    if (!card.Refinable()) continue;
    for (int source : card.sources) {
      const CatalogueCard* s = Card(source);
      if (!s) return who + "recipe names an unknown card";
      if (s->themeId != card.themeId) return who + "recipe card of another theme";
      // As each source must cost strictly less than its target, a chain of recipes cannot lead
      // back to the same card.
      if (s->price >= card.price) return who + "recipe card not cheaper than the target";
    }
  }
  if (marketCards_.size() < 40) return "the market needs at least 40 cards priced 10";
  return {};
}

const Catalogue& Catalogue::Embedded() {
  // The static is initialised once, on the first call, even if several threads arrive together.
  static const Catalogue catalogue = [] {
    std::string error;
    auto parsed = Parse(kEmbeddedCatalogue, &error);
    if (!parsed) std::abort();  // the build's own data file; its test keeps it valid
    return std::move(*parsed);
  }();
  return catalogue;
}

const CatalogueCard* Catalogue::Card(int id) const {
  const auto it = cards_.find(id);
  // The pointer leads into the catalogue's own map, so it must not outlive the catalogue.
  return it == cards_.end() ? nullptr : &it->second;
}

const CatalogueTheme* Catalogue::Theme(int id) const {
  const auto it = themes_.find(id);
  return it == themes_.end() ? nullptr : &it->second;
}

namespace {

// One script list: its items joined by "],[" (compact) or "],\n[" (spaced), wrapped in the
// marker and "]];".
std::string ScriptList(std::string_view name, const std::vector<std::string>& items, bool spaced) {
  // Items "1,2" and "3,4" under the name x give "var x=[[1,2],[3,4]];" in the compact layout. An
  // empty list still gives one empty inner pair, "[[]]".
  std::string out = spaced ? "var " + std::string(name) + " = [[" : "var " + std::string(name) + "=[[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += spaced ? "],\n[" : "],[";
    out += items[i];
  }
  out += "]];\n";
  return out;
}

std::string Quoted(const std::string& utf8) { return "\"" + utf8 + "\""; }

}  // namespace

std::string Catalogue::CardInfoScript(CatalogueLayout layout) const {
  const bool spaced = layout == CatalogueLayout::kSpaced;
  std::vector<std::string> cardItems;
  for (const auto& [id, card] : cards_) {
    cardItems.push_back(std::to_string(id) + "," + std::to_string(card.themeId) + "," + Quoted(card.name) + "," +
                        std::to_string(card.price) + ",0");
  }
  std::vector<std::string> themeItems;
  for (const auto& [id, theme] : themes_) {
    std::string list;
    for (int c : theme.cards) list += (list.empty() ? "" : ",") + std::to_string(c);
    // The nested card list is followed by "]," and a digit, so it cannot be mistaken for the "],["
    // between two items.
    themeItems.push_back(std::to_string(id) + "," + Quoted(theme.name) + ",[" + list + "]," +
                         std::to_string(theme.flag) + ",0");
  }
  std::vector<std::string> composeItems;
  int composeId = 0;
  for (const auto& [id, card] : cards_) {
    if (!card.Refinable()) continue;
    // Recipe numbers count from 1 in card id order and are not stored. If cards 5 and 9 are
    // refinable they get 1 and 2; adding a refinable card 7 moves card 9 to 3.
    composeItems.push_back(std::to_string(++composeId) + "," + std::to_string(card.themeId) + "," +
                           std::to_string(id) + "," + std::to_string(card.sources[0]) + "," +
                           std::to_string(card.sources[1]) + "," + std::to_string(card.sources[2]) + "," +
                           std::to_string(card.refineSeconds) + ",0");
  }
  const std::vector<std::string> giftItems = {"1,\"见面礼\",1,0"};

  std::string script;
  if (spaced) {
    script += "//theme_id name cards flag; card_id theme_id name price; compose id theme_id target a b c seconds\n";
  }
  script += ScriptList("card_list", cardItems, spaced);
  script += ScriptList("theme_card_list", themeItems, spaced);
  script += ScriptList("theme_compose_list", composeItems, spaced);
  script += ScriptList("gift_list", giftItems, spaced);
  // The script is built in UTF-8 and converted once at the end, so the pieces above must not be
  // converted beforehand.
  return text::Utf8ToGb18030(script);
}

}  // namespace tallowby::server
