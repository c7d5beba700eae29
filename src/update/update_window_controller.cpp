// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_window_controller.h"

#include <cmath>

namespace tallowby::update {

// Moves the progress bar and closes the window, driven by the window's own clock. Each tick polls
// the updater's byte counts and state, so the updater needs no knowledge of the window.
int ProgressPercent(std::int64_t received, std::int64_t total) {
  if (total <= 0 || received <= 0) return 0;
  if (received >= total) return 100;
  return static_cast<int>(std::lround(static_cast<double>(received) / static_cast<double>(total) * 100.0));
}

UpdateWindowController::UpdateWindowController(ui::UpdateWindow& window, const Updater& updater)
    : window_(window), updater_(updater) {
  connections_ += window_.clock.tick.Connect([this] { Tick(); });
}

void UpdateWindowController::Tick() {
  window_.progress.SetPosition(ProgressPercent(updater_.ReceivedBytes(), updater_.TotalBytes()));
  const UpdateState state = updater_.State();
  // Idle keeps the window open as Downloading does; every other state is an end.
  if (state != UpdateState::Downloading && state != UpdateState::Idle) window_.Close();
}

}  // namespace tallowby::update
