// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a stove answer (already converted to GB18030). Reading the stove
// list, the typed stove rows and the friend probe must never crash or read outside the text, and
// the rows must keep their shape whatever the answer says.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gamedata/card_catalogue.h"
#include "stoves/stove_answer.h"

namespace {

// A few cards, so that rows meet known and unknown cards and themes.
const tallowby::gamedata::CardCatalogue& FuzzCatalogue() {
  static const tallowby::gamedata::CardCatalogue catalogue = [] {
    tallowby::gamedata::CardCatalogue c;
    c.SetCard(1, {"a", "1", "10"});
    c.SetCard(6, {"b", "2", "20"});
    c.SetCard(18, {"c", "x", "40"});
    c.SetTheme(1, {"t", "0"});
    return c;
  }();
  return catalogue;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::stoves;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const StoveAnswer read = ReadStoveAnswer(answer);
  if (read.slotLines.size() > read.examinedLines) __builtin_trap();

  const tallowby::gamedata::StovesState stoves = StovesFrom(read, FuzzCatalogue());
  if (stoves.serverTime != read.serverTime) __builtin_trap();
  if (stoves.rows.size() != read.slotLines.size()) __builtin_trap();
  std::int64_t lastLine = 0;
  for (const tallowby::gamedata::StoveRow& row : stoves.rows) {
    // Rows come in answer order, each on an examined line.
    if (row.line <= lastLine || row.line > static_cast<std::int64_t>(read.examinedLines)) __builtin_trap();
    lastLine = row.line;
    if (row.collectSent) __builtin_trap();
    if (row.Empty()) {
      // An empty slot has no time, is never ready and names no owner.
      if (row.secondsLeft || row.ready || !row.opuin.empty() || row.themeId != 0) __builtin_trap();
    } else {
      // The list shows 请取卡 exactly when the time is past.
      if (!row.secondsLeft || row.ready != (*row.secondsLeft < 0) || row.opuin.empty()) __builtin_trap();
    }
  }
  if (ReadStoves(answer, FuzzCatalogue()) != stoves) __builtin_trap();
  static_cast<void>(ReadFriendSlotFree(answer));
  return 0;
}
