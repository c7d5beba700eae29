// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collecting a finished card from a stove: an own card from an own stove (取卡), a friend's card
// kept from an own stove (扣卡), or an own card from a friend's stove (偷卡), and the refine or
// steal it chains from the order lists.

#include "stoves/stove_area.h"

namespace tallowby::stoves {

// Collects the card of state.currentRow when it is ready (its row shows "请取卡"). Does nothing while another
// collect is under way (its events may start this one); the row is tried again at a later tick.
// A friend's row is collected only when its opuin is a QQ number.
//
// Only an answer that says the card was taken out counts as a collect (success line, the chained
// refine or steal, the refreshes). A refusal for a full card box gets its line and marks the row
// (collectSent, and the list's quka);
// any other answer gets one line saying what came back, leaves the order as it is and starts the
// context's retry pause. `startedBy` is passed on to a chained steal: the user who chose 取卡 is
// told of a refusal in a message box, the timer's collect in a line and a notice.
void CollectStoveCard(const StoveArea& area, StoveState& state, StartedBy startedBy = StartedBy::kUser);

}  // namespace tallowby::stoves
