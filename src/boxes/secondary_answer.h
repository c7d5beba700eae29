// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a secondary account's profile answer: the exchange restriction of its ExchangeBox and
// the cards in it, and the restriction's text. No I/O and no window events, so the readers are
// tested on fixture answers and fuzzed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::boxes {

struct SecondaryCard {
  std::int64_t slot = 0;
  std::int64_t id = 0;  // 0 or -1: an empty slot
  std::int64_t locktime = 0;
  bool operator==(const SecondaryCard&) const = default;
};

struct SecondaryAnswer {
  // The first exch="…" value of the answer (the ExchangeBox group's): four theme ids joined by
  // ",", "0" for an empty place.
  std::string exch;
  // Every card element of the ExchangeBox group in answer order, empty slots included.
  std::vector<SecondaryCard> cards;
  bool operator==(const SecondaryAnswer&) const = default;
};

// `answer` is GB18030 text.
[[nodiscard]] SecondaryAnswer ReadSecondaryAnswer(std::string_view answer);

// The text of an exch value: "无限制" when its first four places are all "0" (a missing place
// counts as "0"); otherwise the first two characters of the first place's theme name, followed by
// "," and those of the second place's theme when that place holds a theme id. A theme id of 0 or
// one the catalogue does not know gives an empty part. GBK text.
std::string ExchangeRestrictionText(std::string_view exch, const gamedata::CardCatalogue& catalogue);

}  // namespace tallowby::boxes
