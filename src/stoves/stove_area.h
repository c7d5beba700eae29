// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the stove operations act on: the stove page, the shared game context (the typed stoves and
// boxes among its state), and the stove area's own state between events.

#include "stoves/stove_status.h"

namespace tallowby::ui {
struct StovePage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::stoves {

struct StoveArea {
  ui::StovePage& stove;
  gamedata::GameContext& context;
};

// Who started a collect, a refine or a steal: the user from a menu, or the stove timer.
enum class StartedBy { kUser, kTimer };

struct StoveState {
  // The stove row the last right-click or auto-collect chose.
  CurrentStoveRow currentRow;
  // The card of the recipe list's row at the last right-click (the target of 偷炉).
  std::int32_t recipeCard = 0;
  // Collects under way. Window events run inside a collect's requests, so a timer tick or a menu
  // command can start while one runs; a second collect then waits for the next tick instead of
  // taking the same card again or chaining the same order head a second time.
  int collectsRunning = 0;
  // A collect was refused for a full card box and the stove timer stopped for it: the next read
  // of the boxes that finds room re-reads the stoves, which starts the timer and clears the marks.
  bool waitingForRoom = false;
};

}  // namespace tallowby::stoves
