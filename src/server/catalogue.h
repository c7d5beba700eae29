// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service's card catalogue: themes, cards, prices and refining recipes, read from the data
// file embedded at build time, and the card_info.js script the client downloads.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_options.h"

namespace tallowby::server {

constexpr int kMaxCardId = 600;
constexpr int kMaxThemeId = 100;
constexpr int kMarketPrice = 10;  // price of the cards the NPC market sells

struct CatalogueCard {
  int id = 0;
  int themeId = 0;
  int price = 0;
  std::string name;              // UTF-8
  std::array<int, 3> sources{};  // recipe; all 0 for a card that is not refined
  int refineSeconds = 0;
  bool Refinable() const { return sources[0] != 0; }
};

struct CatalogueTheme {
  int id = 0;
  int flag = 0;  // 0: offered in the client's purchase chooser
  std::string name;
  std::vector<int> cards;  // in id order
};

class Catalogue {
 public:
  // Reads the data file format (see data/catalogue.txt). On error returns nothing and says why,
  // with the line number.
  static std::optional<Catalogue> Parse(std::string_view utf8, std::string* error);
  // The catalogue built into the service.
  static const Catalogue& Embedded();

  const CatalogueCard* Card(int id) const;
  const CatalogueTheme* Theme(int id) const;
  const std::map<int, CatalogueCard>& Cards() const { return cards_; }
  const std::map<int, CatalogueTheme>& Themes() const { return themes_; }
  // Ids of the cards priced kMarketPrice, ascending: what the market offers and sells.
  const std::vector<int>& MarketCards() const { return marketCards_; }

  // card_info.js as GBK bytes, in the chosen layout.
  std::string CardInfoScript(CatalogueLayout layout) const;

 private:
  std::string Validate() const;

  std::map<int, CatalogueCard> cards_;
  std::map<int, CatalogueTheme> themes_;
  std::vector<int> marketCards_;
};

}  // namespace tallowby::server
