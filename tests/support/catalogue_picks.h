// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the end-to-end tests look up in the card catalogue the service gave (gamedata::Catalogue()).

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

}  // namespace tallowby::testing
