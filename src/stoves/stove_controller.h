// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stove area's wiring, the one owner of page 炼卡炉: the two stove timers, the recipe chooser,
// the order boxes with their button 生成 (reloaded from the settings file each time the page is
// selected, so unsaved edits are dropped), the stove list's and the recipe list's context menus (every item of 炼卡: refining, stealing, adding to an order, opening
// the web window through the context) with the rows they act on (the typed stove rows, and the recipe list's card ids as its
// rows' item data), and the stove refresh that other areas call through the game context.

#include "runtime/signal.h"
#include "stoves/stove_area.h"

namespace tallowby::ui {
class TabControl;
class Timer;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
struct CardInfo;
}  // namespace tallowby::gamedata

namespace tallowby::stoves {

class StoveController {
 public:
  // `tabs1` is the main window's 高级选择夹1; `selfRefreshTimer` is 自我刷新时钟 (it lives on the
  // info page). The controls and the context must outlive the controller.
  StoveController(ui::TabControl& tabs1, ui::StovePage& page, ui::Timer& selfRefreshTimer,
                  gamedata::GameContext& context);
  ~StoveController();
  StoveController(const StoveController&) = delete;
  StoveController& operator=(const StoveController&) = delete;

  void RefreshStoveStatus();
  StoveState& State() { return state_; }
  const StoveArea& Area() const { return area_; }

 private:
  void BindStoveMenu();
  void BindRefineMenu();
  // The recipe list's selected row's card as the catalogue gives it (an empty entry for no row).
  const gamedata::CardInfo& ChosenRecipe() const;
  void RefineChosenRecipe();
  void StealForRecipeCard();

  StoveArea area_;
  StoveState state_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
