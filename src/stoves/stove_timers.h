// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two timers that keep the stoves going: 炼炉时钟 counts every stove down each second and
// collects ready cards, 自我刷新时钟 re-reads the profile and the stoves six times an hour.

#include "stoves/stove_area.h"

namespace tallowby::stoves {

// One tick of 炼炉时钟, over the stove rows there are when it starts; pending window events run
// before each row, and the row is looked up anew after them (a refresh in them may have replaced
// the rows; one no longer there is passed over). Each tick is a second of the context's
// retry pause; while the pause lasts, ready rows are not collected.
void StoveTimerTick(const StoveArea& area, StoveState& state);

// One tick of 自我刷新时钟: at hh:01:01, hh:10:01, …, hh:50:01 the profile and the stoves are read.
void SelfRefreshTick(const StoveArea& area);

}  // namespace tallowby::stoves
