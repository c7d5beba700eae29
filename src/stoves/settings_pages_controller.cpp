// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/settings_pages_controller.h"

#include <string>
#include <string_view>

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "stoves/orders.h"
#include "stoves/switches.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stoves {
// Ties page selection to loading and button clicks to saving the switches or generating the
// orders, all against one context. The handlers capture `this`, so the object must stay in place
// while they are connected, and a copy would leave them pointing at the first one.
SettingsPagesController::SettingsPagesController(ui::TabControl& tabs1, ui::SwitchesPage& switches,
                                                 ui::StovePage& stove, gamedata::GameContext& context)
    : switches_(switches), stove_(stove), context_(context) {
  connections_ += tabs1.pageChanged.Connect([this](int page) { PageSelected(page); });
  connections_ += switches_.saveSwitchesButton.clicked.Connect([this] { SaveSwitches(switches_, context_); });
  connections_ += stove_.generateOrdersButton.clicked.Connect([this] { GenerateOrders(stove_, context_); });
}

void SettingsPagesController::PageSelected(int page) {
  // Any other page number matches neither test and loads nothing.
  if (page == ui::MainWindow::kSwitchPage) LoadSwitches(switches_, context_);
  if (page == ui::MainWindow::kStovePage) LoadOrders(stove_, context_);
}

}  // namespace tallowby::stoves
