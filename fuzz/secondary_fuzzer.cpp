// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a secondary account's profile answer (already converted to
// GB18030). Reading must never crash, and the restriction text of whatever exch value it finds is
// at most two short theme names and a comma.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "boxes/secondary_answer.h"
#include "gamedata/card_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tallowby::gamedata::CardCatalogue catalogue = [] {
    tallowby::gamedata::CardCatalogue c;
    c.SetTheme(5, {"\xD0\xC7\xD7\xF9\xCE\xEF\xD3\xEF", "0"});  // four GBK characters
    c.SetTheme(6, {"A\xD0\xC7\xD7\xF9", "0"});
    return c;
  }();
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const auto read = tallowby::boxes::ReadSecondaryAnswer(answer);
  if (read.cards.size() > size) std::abort();
  if (tallowby::boxes::ExchangeRestrictionText(read.exch, catalogue).size() > 9) std::abort();
  if (tallowby::boxes::ExchangeRestrictionText(answer, catalogue).size() > 9) std::abort();
  return 0;
}
