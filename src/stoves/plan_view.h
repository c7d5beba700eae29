// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pages of 分析选择夹 show: a refine plan as an indented tree with its purchases and
// summary, and the theme progress as bars with a theme's missing cards. Fills page models only;
// no I/O, no events.

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/theme_progress.h"
#include "stoves/refine_plan.h"

namespace tallowby::ui {
class ComboBox;
class ListView;
struct AnalysisPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::stoves {

// The reason a plan was refused, as one line (GB18030).
[[nodiscard]] std::string PlanErrorText(const RefinePlan& plan, const gamedata::CardCatalogue& catalogue);

// Fills the plan tree, the purchases and the summary; a refused plan empties both lists and shows
// its reason. `money` is the account's coins, to say when they do not cover the purchases.
void ShowPlan(ui::AnalysisPage& page, const RefinePlan& plan, const gamedata::CardCatalogue& catalogue,
              std::int64_t money);

// The themes that have a card made by refining, by theme id (item data = theme id).
void FillPlanThemes(ui::ComboBox& themes, const gamedata::CardCatalogue& catalogue);
// The refined cards of a theme, by id, each as "name (price)" (item data = card id).
void FillPlanCards(ui::ComboBox& cards, int themeId, const gamedata::CardCatalogue& catalogue);

// One bar per theme and the summary above them; the missing list is emptied.
void ShowThemeProgress(ui::AnalysisPage& page, const std::vector<gamedata::ThemeProgress>& themes);
// The missing cards of one theme, each with the way to get it.
void ShowThemeMissing(ui::AnalysisPage& page, const gamedata::ThemeProgress& theme,
                      const gamedata::CardCatalogue& catalogue);

}  // namespace tallowby::stoves
