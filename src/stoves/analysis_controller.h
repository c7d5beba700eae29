// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of page 卡片分析: the refine plan of the chosen card from what the boxes, the stoves
// and the market hold; writing its order into RefineOrder (shown in 自顺编辑框); starting the free
// stoves from the order's head; and the theme progress. It reads the boxes (as their lists show
// them), the stoves and the market from the game state and changes none of them itself.

#include <optional>
#include <vector>

#include "gamedata/theme_progress.h"
#include "runtime/signal.h"
#include "stoves/refine_plan.h"
#include "stoves/stove_area.h"

namespace tallowby::ui {
class Button;
class TabControl;
struct AnalysisPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
struct GameState;
}

namespace tallowby::stoves {

// What the account holds now, from its boxes, stoves, market and profile.
[[nodiscard]] PlanHoldings HoldingsFrom(const gamedata::GameState& state);

class AnalysisController {
 public:
  // `panelToggle` is 按钮2, which opens the wide panel; `tabs3` is 高级选择夹3. All must outlive
  // the controller.
  AnalysisController(ui::AnalysisPage& page, ui::TabControl& tabs3, ui::Button& panelToggle, const StoveArea& area);
  AnalysisController(const AnalysisController&) = delete;
  AnalysisController& operator=(const AnalysisController&) = delete;

  // Reads everything again: themes (once the catalogue has them), the plan, the theme progress.
  void Refresh();
  // The last plan shown (none before a card was chosen).
  const std::optional<RefinePlan>& Plan() const { return plan_; }

 private:
  void ThemeChosen();
  void PlanChosenCard();
  void WriteOrder();
  void StartStoves();
  void ShowProgress();
  void FollowProgress();
  void ThemeBarPicked(int index);
  void MissingCardPicked(int row);

  ui::AnalysisPage& page_;
  const StoveArea& area_;
  std::optional<RefinePlan> plan_;
  std::vector<gamedata::ThemeProgress> progress_;
  // The theme whose missing cards the missing list shows, one row per card in order; none while
  // the list is empty.
  std::optional<gamedata::ThemeProgress> missingShown_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
