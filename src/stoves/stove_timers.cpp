// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_timers.h"

#include <string>

#include "gamedata/game_context.h"
#include "runtime/clock.h"
#include "runtime/pending_events.h"
#include "settings/settings_file.h"
#include "stoves/collecting.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

gamedata::StovesState& Stoves(const StoveArea& area) { return area.context.state.stoves; }

void AutoCollect(const StoveArea& area, StoveState& state, int row) {
  const gamedata::StoveRow* stove = StoveRowAt(Stoves(area), row);
  if (!stove || !stove->ready || stove->collectRefused) return;
  // A theme goal at work collects its cards whatever the switch says: it is unattended work the
  // player started.
  if (!area.context.IsOn(settings::keys::kAutoCollect) &&
      area.context.goal.state != goal::GoalProgress::State::kWorking) {
    return;
  }
  // A collect already under way (this tick runs inside its events) takes the row at a later tick.
  if (state.collectsRunning > 0) return;
  // After a request the service did not carry out, the timer lets it be for a while.
  if (area.context.retryPause.Waiting()) return;
  state.currentRow = CurrentStoveRowFrom(Stoves(area), row);
  CollectStoveCard(area, state, StartedBy::kTimer);
}

// A row with seconds left counts down by one; an empty slot has no time, and a row at 0 or
// overdue stays where it is.
void CountDown(const StoveArea& area, int row) {
  gamedata::StoveRow* stove = StoveRowAt(Stoves(area), row);
  if (!stove || !stove->secondsLeft || *stove->secondsLeft <= 0) return;
  --*stove->secondsLeft;
  ShowCountdown(area.stove.stoveList, Stoves(area), row);
}

bool TimeIsUp(const StoveArea& area, int row) {
  const gamedata::StoveRow* stove = StoveRowAt(Stoves(area), row);
  return stove && stove->secondsLeft == 0;
}

}  // namespace

void StoveTimerTick(const StoveArea& area, StoveState& state) {
  area.context.retryPause.SecondPassed();
  const int count = static_cast<int>(Stoves(area).rows.size());
  for (int row = 0; row < count; ++row) {
    runtime::ProcessPendingEvents();
    AutoCollect(area, state, row);
    CountDown(area, row);
    // A refresh that got no answer is asked again once the retry pause is over.
    if (TimeIsUp(area, row) && !area.context.retryPause.Waiting()) RefreshStoveStatus(area.stove, area.context);
  }
}

void SelfRefreshTick(const StoveArea& area) {
  for (const int minute : {10, 20, 30, 40, 50, 1}) {
    const runtime::LocalTime now = runtime::Now();
    if (now.minute != minute || now.second != 1) continue;
    area.context.refresh.Profile();
    RefreshStoveStatus(area.stove, area.context);
  }
}

}  // namespace tallowby::stoves
