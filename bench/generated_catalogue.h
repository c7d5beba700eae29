// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full-size card_info.js, generated: 600 cards in 100 themes of 6, and a recipe for each card.

#include <string>

namespace tallowby::bench {

enum class CatalogueLayout { Compact, Spaced };

// GBK text in the given layout. Both layouts describe the same catalogue.
std::string GeneratedCatalogue(CatalogueLayout layout);

}  // namespace tallowby::bench
