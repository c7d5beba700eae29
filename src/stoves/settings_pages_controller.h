// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of the two pages that edit the account's settings file: page 功能开关 (the switches)
// and the order boxes of page 炼卡炉 with the recipe list's commands that add names to them. Both
// pages are reloaded from the file each time they are selected, so unsaved edits are dropped.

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
  // 加入炼卡(自) and 加入偷炉(自) on the recipe list's selected row: its card as the catalogue
  // gives it (an empty entry without a chosen row).
  const gamedata::CardInfo& ChosenRecipe() const;
  void AddToRefineOrder();
  void AddToStealOrder();

  ui::SwitchesPage& switches_;
  ui::StovePage& stove_;
  gamedata::GameContext& context_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
