// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wiring of page 卡片分析: the refine plan of the chosen card from what the boxes, the stoves
// and the market hold; writing its order into RefineOrder (shown in 自顺编辑框); starting the free
// stoves from the order's head; and the theme progress. It reads the box, stove and market lists
// and changes none of them itself.

#include <optional>
#include <vector>

#include "gamedata/theme_progress.h"
#include "runtime/signal.h"
#include "stoves/refine_plan.h"
#include "stoves/stove_area.h"

namespace tallowby::ui {
class Button;
class ListView;
class TabControl;
struct AnalysisPage;
}  // namespace tallowby::ui

namespace tallowby::stoves {

// The lists the plan reads the account's cards from.
struct AnalysisSources {
  const ui::ListView& exchangeBox;  // 超级列表框3
  const ui::ListView& safeBox;      // 超级列表框2
  const ui::ListView& market;       // 超级列表框4
};

// What the account holds now, read from the box, stove and market lists and the profile.
PlanHoldings HoldingsFrom(const AnalysisSources& sources, const ui::ListView& stoveList,
                          const gamedata::GameContext& context);

class AnalysisController {
 public:
  // `panelToggle` is 按钮2, which opens the wide panel; `tabs3` is 高级选择夹3. All must outlive
  // the controller.
  AnalysisController(ui::AnalysisPage& page, ui::TabControl& tabs3, ui::Button& panelToggle,
                     const AnalysisSources& sources, const StoveArea& area);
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
  void ThemeBarPicked(int index);
  void MissingCardPicked(int row);

  ui::AnalysisPage& page_;
  AnalysisSources sources_;
  const StoveArea& area_;
  std::optional<RefinePlan> plan_;
  std::vector<gamedata::ThemeProgress> progress_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
