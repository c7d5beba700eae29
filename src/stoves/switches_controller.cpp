// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/switches_controller.h"

#include "gamedata/game_context.h"
#include "stoves/switches.h"
#include "ui/main_window.h"

namespace tallowby::stoves {

SwitchesController::SwitchesController(ui::TabControl& tabs1, ui::SwitchesPage& switches,
                                       gamedata::GameContext& context)
    : switches_(switches), context_(context) {
  // Both handlers capture this, so the controller has to stay at one address while they are
  // connected; the deleted copy operations rule out a copy whose connections would lead back to
  // the original.
  connections_ += tabs1.pageChanged.Connect([this](int page) {
    if (page == ui::MainWindow::kSwitchPage) LoadSwitches(switches_, context_);
  });
  connections_ += switches_.saveSwitchesButton.clicked.Connect([this] { SaveSwitches(switches_, context_); });
}

}  // namespace tallowby::stoves
