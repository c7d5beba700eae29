// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Both card boxes slot by slot as the last read of the boxes gave them. The boxes area writes it
// (the profile read and the box index read); refining, selling, moving and every consumer outside
// the window read it here, never from a list.

#include <cstdint>
#include <optional>
#include <vector>

namespace tallowby::gamedata {

// A slot the service lists with card id 0 or -1 holds no card.
inline bool IsEmptySlot(std::int64_t id) { return id == 0 || id == -1; }

// One slot of a box.
struct BoxSlot {
  std::int64_t slot = 0;
  std::int64_t cardId = 0;
  std::int64_t themeId = 0;    // the card's theme as the catalogue gives it; 0 when unknown or empty
  std::int64_t status = 0;     // the answer's `status` mark (a card offered for exchange is non-zero)
  std::int64_t lockTime = 0;   // the answer's `locktime` mark
  bool Empty() const { return IsEmptySlot(cardId); }
  bool operator==(const BoxSlot&) const = default;
};

struct BoxesState {
  // False until a read of the boxes succeeded: an unread box is not an empty one.
  bool read = false;
  std::vector<BoxSlot> exchange;  // ExchangeBox slots, in answer order
  std::vector<BoxSlot> safe;      // SafeBox slots, in answer order
  bool operator==(const BoxesState&) const = default;
};

// The rows of the two box lists, each as the slot it shows, in the order the lists show them. The
// profile fill keeps them in step with the lists: a row it appended shows its slot and no card
// until the fill reaches that card, and the rows follow the lists' sort. Selling, moving and the
// market's exchange take the chosen row's slot and card from here.
struct BoxListRows {
  std::vector<BoxSlot> exchange;
  std::vector<BoxSlot> safe;
  bool operator==(const BoxListRows&) const = default;
};

// The slot `row` shows; nothing for a row there is not (no selection, or a row a refresh removed),
// as a cell out of range reads empty.
inline std::optional<BoxSlot> RowAt(const std::vector<BoxSlot>& rows, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return std::nullopt;
  return rows[static_cast<std::size_t>(row)];
}

}  // namespace tallowby::gamedata
