// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update window's wiring: each tick of 时钟 shows the download's progress in 进度条1, and once
// the update has ended (refused, failed, or installed without a restart) the window closes itself:
// there is nothing left to wait for.

#include <cstdint>

#include "runtime/signal.h"
#include "ui/update_window.h"
#include "update/updater.h"

namespace tallowby::update {

// round(received ÷ total × 100), held to 0..100; 0 while the total is unknown (0 or less).
int ProgressPercent(std::int64_t received, std::int64_t total);

class UpdateWindowController {
 public:
  UpdateWindowController(ui::UpdateWindow& window, const Updater& updater);

  void Tick();

 private:
  ui::UpdateWindow& window_;
  const Updater& updater_;
  runtime::Connections connections_;
};

}  // namespace tallowby::update
