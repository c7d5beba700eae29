// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the box lists as the profile fills them.

#include <optional>
#include <string>

namespace tallowby::ui {
class ListView;
}

namespace tallowby::boxes {

enum class EventsPerRow { kNone, kRun };

// The slot (column 序) of the first row, in list order, whose card id is empty. With
// EventsPerRow::kRun window events run before each row, and rows a refresh removed meanwhile are
// not read.
std::optional<std::string> FirstEmptySlot(const ui::ListView& list, EventsPerRow events);

}  // namespace tallowby::boxes
