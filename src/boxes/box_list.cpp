// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/box_list.h"

#include "runtime/pending_events.h"
#include "ui/controls.h"

namespace tallowby::boxes {

std::optional<EmptyRow> FirstEmptyRow(const ui::ListView& list, const std::vector<gamedata::BoxSlot>& rows,
                                      EventsPerRow events) {
  for (int row = 0; row < list.RowCount(); ++row) {
    if (events == EventsPerRow::kRun) {
      runtime::ProcessPendingEvents();
      if (row >= list.RowCount()) break;
    }
    // `rows` is read anew for every row: a refresh run in the events may have replaced it.
    const std::optional<gamedata::BoxSlot> shown = gamedata::RowAt(rows, row);
    if (!shown) return EmptyRow{};
    if (shown->Empty()) return EmptyRow{shown->slot};
  }
  return std::nullopt;
}

}  // namespace tallowby::boxes
