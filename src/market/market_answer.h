// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the market list answer: the card ids of the current and the next market and the seconds
// until the offer changes. No I/O and no events, so it can be tested and fuzzed on its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::market {

// The current market never shows more than this many cards.
inline constexpr int kCurrentMarketRows = 20;
// Nor the next market more than this many: the game offers 20, and an answer listing more (a
// hostile or broken one may list hundreds of thousands) is read no further.
inline constexpr int kNextMarketRows = 100;

struct MarketAnswer {
  // Card id texts exactly as the answer writes them, in answer order.
  std::vector<std::string> current;
  std::vector<std::string> next;
  // Seconds until the next change of offer; 0 when the answer gives none.
  std::int64_t countdown = 0;
  bool operator==(const MarketAnswer&) const = default;
};

// `answer` is GB18030 text. The current market is read record by record after "data" and the next
// market after "],["; each record's id is the text after "\"id\":" up to the next ",".
//
// The current market's walk does not stop at the end of its own group: with fewer than
// kCurrentMarketRows records before "],[" it goes on into the next market's records, so those
// cards are offered in both lists, as the game shows them. It stops after kCurrentMarketRows ids or
// at an id text beginning "KET"; the next market's walk stops after kNextMarketRows ids. Either walk also stops where no further "\"id\"" (or no ","
// after it) follows, so a cut-off answer never yields a half-read id.
[[nodiscard]] MarketAnswer ReadMarketAnswer(std::string_view answer);

}  // namespace tallowby::market
