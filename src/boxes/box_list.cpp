// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/box_list.h"

#include "runtime/pending_events.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {

std::optional<std::string> FirstEmptySlot(const ui::ListView& list, EventsPerRow events) {
  for (int row = 0; row < list.RowCount(); ++row) {
    if (events == EventsPerRow::kRun) {
      runtime::ProcessPendingEvents();
      if (row >= list.RowCount()) break;
    }
    if (list.Cell(row, ui::BoxColumn::kCardId).empty()) return list.Cell(row, ui::BoxColumn::kSlot);
  }
  return std::nullopt;
}

}  // namespace tallowby::boxes
