// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the stove answer and the friend probe: no I/O and no window events, so both can be
// tested on fixture answers and fuzzed. The typed stoves are made here too, from the answer and the
// catalogue alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/stove_state.h"

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::stoves {

// Friends' cards finish refining in an own stove this much later than their nominal time.
inline constexpr std::int64_t kFriendCardExtraSeconds = 300;

// The opuin of an own card in an own stove, as its row holds and the stove list shows it.
inline constexpr char kOwnCardOpuin[] = "0";

// The element a slot line holds: an own card in an own stove (<card>), a friend's card in an own
// stove (<stole>), or an own card in a friend's stove (<steal>).
enum class SlotElement { kCard, kStole, kSteal };

struct StoveSlot {
  // The number of the examined line holding the slot: 1 for the first line after the answer's
  // three leading lines.
  std::size_t lineNumber = 0;
  SlotElement element = SlotElement::kCard;
  std::string slotId;  // decimal
  std::int64_t btime = 0;
  std::int64_t times = 0;
  std::int32_t cardId = 0;  // 0 = an empty slot
  std::string type;         // decimal
  std::string opuin;        // decimal; empty for an own card in an own stove
  bool operator==(const StoveSlot&) const = default;
};

struct StoveAnswer {
  // The server's clock; nothing when the answer has no readable `currtime`, which makes the
  // answer unusable (no remaining time can be computed from it).
  std::optional<std::int64_t> serverTime;
  // How many lines lie between the three leading and the two trailing lines of the answer.
  std::size_t examinedLines = 0;
  // The slot lines among them, in answer order.
  std::vector<StoveSlot> slotLines;
  bool operator==(const StoveAnswer&) const = default;
};

// `answer` is GB18030 text, lines separated by "\n".
[[nodiscard]] StoveAnswer ReadStoveAnswer(std::string_view answer);

// The account's stoves as the stove list shows them: one row per slot line, in answer order, with
// the line's number, the refine's whole duration (a friend's card in an own stove five minutes
// longer) and the seconds left at the server's clock. A card id of 0 is an empty slot: no time,
// never ready. A card outside the catalogue has theme 0. An answer without a server time has no
// rows. Nothing is collected yet in a row just read.
[[nodiscard]] gamedata::StovesState StovesFrom(const StoveAnswer& answer, const gamedata::CardCatalogue& catalogue);
[[nodiscard]] gamedata::StovesState ReadStoves(std::string_view answer, const gamedata::CardCatalogue& catalogue);

// Whether the answer carries the root element of a stove answer. The service answers a request
// without a valid session with an error element instead.
[[nodiscard]] bool HasStoveRoot(std::string_view answer);

// Whether a friend's stealable slot 5 is free: no friend's card refines there.
[[nodiscard]] bool ReadFriendSlotFree(std::string_view answer);

}  // namespace tallowby::stoves
