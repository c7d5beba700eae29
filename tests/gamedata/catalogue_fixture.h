// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalogue fixtures (GBK card_info.js texts, one per layout) and the catalogue they describe.

#include <fstream>
#include <sstream>
#include <string>

#include "gamedata/card_catalogue.h"

namespace tallowby::gamedata::testing {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TALLOWBY_GAMEDATA_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline CardCatalogue FixtureCatalogue() { return ParseCardCatalogue(ReadFixture("compact.js")).catalogue; }

}  // namespace tallowby::gamedata::testing
