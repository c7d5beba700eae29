// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the end-to-end tests look up in the card catalogue the service gave (gamedata::Catalogue()).

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::testing {

// The source card ids of `target`'s recipe, in recipe order.
inline std::vector<int> SourcesOf(int target) {
  std::vector<int> ids;
  for (const std::string& id : text::Split(gamedata::Catalogue().Recipe(target).requiredIds, ",")) {
    ids.push_back(static_cast<int>(text::ToInt64(id)));
  }
  return ids;
}

// The card's name as the activity lines print it (UTF-8).
inline std::string NameOf(int id) { return text::Gb18030ToUtf8(gamedata::Catalogue().Card(id).name); }

// `count` refinable cards with three distinct sources, no two sharing a source and none a source of
// itself (fewer when the catalogue has fewer).
inline std::vector<int> DisjointRecipeTargets(std::size_t count) {
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  std::vector<int> targets;
  std::set<int> used;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < count; ++id) {
    const std::vector<int> sources = SourcesOf(id);
    if (catalogue.Card(id).name.empty() || sources.size() != 3) continue;
    if (std::set<int>(sources.begin(), sources.end()).size() != 3) continue;
    if (std::ranges::any_of(sources, [&](int source) { return used.contains(source) || source == id; })) continue;
    targets.push_back(id);
    used.insert(sources.begin(), sources.end());
  }
  return targets;
}

}  // namespace tallowby::testing
