// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a card_info.js answer. Reading must never crash or touch memory
// outside the tables, and whatever it stores must be readable back through the bounded lookups.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gamedata/card_catalogue.h"

using tallowby::gamedata::CardCatalogue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tallowby::gamedata::ParseCardCatalogue(text);

  for (const auto& theme : parsed.items.themes) {
    if (theme.id < 1 || theme.id > CardCatalogue::kMaxThemeId) std::abort();
    if (theme.themeFlag.size() != 1) std::abort();
  }
  if (parsed.items.cards < 0 || parsed.items.recipes < 0) std::abort();
  for (int id = 0; id <= CardCatalogue::kMaxCardId + 1; ++id) {
    const auto& recipe = parsed.catalogue.Recipe(id);
    parsed.catalogue.RequiredCardNames(recipe.requiredIds);
    parsed.catalogue.ThemeNameOf(parsed.catalogue.Card(id));
  }
  return 0;
}
