#pragma once
// Collecting a finished card from a stove: an own card from an own stove (取卡), a friend's card
// kept from an own stove (扣卡), or an own card from a friend's stove (偷卡), and the refine or
// steal it chains from the order lists.

#include "stoves/stove_area.h"

namespace tallowby::stoves {

// Collects the card of state.currentRow when its row shows "请取卡". Does nothing while another
// collect is under way (its events may start this one); the row is tried again at a later tick.
void CollectStoveCard(const StoveArea& area, StoveState& state);

}  // namespace tallowby::stoves
