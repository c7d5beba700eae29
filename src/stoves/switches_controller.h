// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of page 功能开关: the switches are reloaded from the account's settings file each time
// the page is selected (so unsaved edits are dropped), and 保存 writes them back.

#include "runtime/signal.h"

namespace tallowby::ui {
class TabControl;
struct SwitchesPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}  // namespace tallowby::gamedata

namespace tallowby::stoves {

class SwitchesController {
 public:
  // `tabs1` is the main window's 高级选择夹1. The controls and the context must outlive the
  // controller.
  SwitchesController(ui::TabControl& tabs1, ui::SwitchesPage& switches, gamedata::GameContext& context);
  SwitchesController(const SwitchesController&) = delete;
  SwitchesController& operator=(const SwitchesController&) = delete;

 private:
  ui::SwitchesPage& switches_;
  gamedata::GameContext& context_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
