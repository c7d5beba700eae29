// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_timers.h"

#include <string>

#include "gamedata/game_context.h"
#include "runtime/clock.h"
#include "runtime/pending_events.h"
#include "settings/settings_file.h"
#include "stoves/collecting.h"
#include "text/duration.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using ui::StoveColumn;

void AutoCollect(const StoveArea& area, StoveState& state, int row) {
  const ui::ListView& list = area.stove.stoveList;
  if (list.Cell(row, StoveColumn::kRemaining) != text::Gb("请取卡")) return;
  if (list.Cell(row, StoveColumn::kQuka) == "1") return;
  if (!area.context.IsOn(settings::keys::kAutoCollect)) return;
  // A collect already under way (this tick runs inside its events) takes the row at a later tick.
  if (state.collectsRunning > 0) return;
  // After a request the service did not carry out, the timer lets it be for a while.
  if (area.context.retryPause.Waiting()) return;
  state.currentRow = CurrentStoveRowFrom(list, row);
  CollectStoveCard(area, state, StartedBy::kTimer);
}

// Positive time texts (those sorting after "0" byte by byte) count down by one second.
void CountDown(ui::ListView& list, int row) {
  const std::string time = list.Cell(row, StoveColumn::kTime);
  if (!(time > "0")) return;
  const std::int64_t left = text::ToInt64(time) - 1;
  list.SetCell(row, StoveColumn::kRemaining, text::FormatDuration(left, false));
  list.SetCell(row, StoveColumn::kTime, text::Decimal(left));
}

}  // namespace

void StoveTimerTick(const StoveArea& area, StoveState& state) {
  ui::ListView& list = area.stove.stoveList;
  area.context.retryPause.SecondPassed();
  const int count = list.RowCount();
  for (int row = 0; row < count; ++row) {
    runtime::ProcessPendingEvents();
    AutoCollect(area, state, row);
    CountDown(list, row);
    if (list.Cell(row, StoveColumn::kTime) == "0") RefreshStoveStatus(area.stove, area.context);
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
