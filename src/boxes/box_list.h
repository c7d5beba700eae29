// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a slot in a box list through the typed rows the profile fill keeps beside it.

#include <cstdint>
#include <optional>
#include <vector>

#include "gamedata/box_state.h"

namespace tallowby::ui {
class ListView;
}

namespace tallowby::boxes {

enum class EventsPerRow { kNone, kRun };

// A row that shows no card. Its slot is missing for a row the typed rows do not hold, which names
// no slot to send.
struct EmptyRow {
  std::optional<std::int64_t> slot;
  bool operator==(const EmptyRow&) const = default;
};

// The first row of `list`, in list order, that shows no card, read from `rows` (the typed rows
// kept beside it). With EventsPerRow::kRun window events run before each row, and rows a refresh
// removed meanwhile are not read. Nothing when every row shows a card.
[[nodiscard]] std::optional<EmptyRow> FirstEmptyRow(const ui::ListView& list, const std::vector<gamedata::BoxSlot>& rows,
                                                    EventsPerRow events);

}  // namespace tallowby::boxes
