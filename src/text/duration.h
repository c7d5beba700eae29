// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The duration text of the stove list and the recipe list.

#include <cstdint>
#include <string>

namespace tallowby::text {

// H:MM:SS (or H:MM when shortForm), each part at least two digits: 3599 -> "00:59:59",
// 360000 -> "100:00:00", 5400 short -> "01:30". Negative input counts as 0.
std::string FormatDuration(std::int64_t seconds, bool shortForm);

}  // namespace tallowby::text
