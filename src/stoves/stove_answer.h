// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the stove answer and the friend probe: no I/O and no window events, so both can be
// tested on fixture answers and fuzzed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::stoves {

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
StoveAnswer ReadStoveAnswer(std::string_view answer);

// Whether the answer carries the root element of a stove answer. The service answers a request
// without a valid session with an error element instead.
bool HasStoveRoot(std::string_view answer);

// Whether a friend's stealable slot 5 is free: no friend's card refines there.
bool ReadFriendSlotFree(std::string_view answer);

}  // namespace tallowby::stoves
