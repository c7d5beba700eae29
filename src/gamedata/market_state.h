// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The NPC market as the last market read gave it: the cards on offer now and next, and the seconds
// until the offer changes as the market timer counts them. The market area writes it.

#include <cstdint>
#include <vector>

namespace tallowby::gamedata {

struct MarketOffer {
  bool read = false;                  // false until a market read
  std::vector<std::int64_t> current;  // card ids in the order the lists show them
  std::vector<std::int64_t> next;
  std::int64_t secondsToChange = 0;
  bool operator==(const MarketOffer&) const = default;
};

}  // namespace tallowby::gamedata
