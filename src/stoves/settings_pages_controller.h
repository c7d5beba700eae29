// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of what edits the account's settings file: page 功能开关 (the switches) and the order
// boxes of page 炼卡炉 with their button 生成 (the recipe list's commands that add names to them
// belong to the menu 炼卡, which the stove controller owns). Both are reloaded from the file each
// time their page is selected, so unsaved edits are dropped.

#include "runtime/signal.h"

namespace tallowby::ui {
class TabControl;
struct StovePage;
struct SwitchesPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
struct CardInfo;
class GameContext;
}  // namespace tallowby::gamedata

namespace tallowby::stoves {

class SettingsPagesController {
 public:
  // `tabs1` is the main window's 高级选择夹1. The controls and the context must outlive the
  // controller.
  SettingsPagesController(ui::TabControl& tabs1, ui::SwitchesPage& switches, ui::StovePage& stove,
                          gamedata::GameContext& context);
  SettingsPagesController(const SettingsPagesController&) = delete;
  SettingsPagesController& operator=(const SettingsPagesController&) = delete;

 private:
  void PageSelected(int page);

  ui::SwitchesPage& switches_;
  ui::StovePage& stove_;
  gamedata::GameContext& context_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
