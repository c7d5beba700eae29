// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The goal on page 套装进度: the player picks a theme (a bar of the progress chart or the theme
// chooser), starts or stops the goal, keeps a coin floor, allows selling what the goal does not
// need, and reads where the goal stands. The account's goal engine (reached through the game
// context) does the work; this controller only hands it the player's choices and shows what it
// reports, each time the goal's progress changes.

#include <filesystem>
#include <string>

#include "goal/goal_state.h"
#include "runtime/signal.h"

namespace tallowby::ui {
struct AnalysisPage;
}

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::goal {

// The goal's state as the page shows it: theme and state, then cards, coins and time (GB18030,
// lines joined by "\r\n").
[[nodiscard]] std::string GoalProgressText(const GoalProgress& progress);

class GoalPageController {
 public:
  // `iniFile` is the tallowby.ini that keeps the coin floor. Page and context must outlive the
  // controller.
  GoalPageController(ui::AnalysisPage& page, gamedata::GameContext& context, std::filesystem::path iniFile);
  GoalPageController(const GoalPageController&) = delete;
  GoalPageController& operator=(const GoalPageController&) = delete;

  // Reads everything again: the themes (once the catalogue has them), the coin floor as the file
  // holds it, the selling switch as config.ini holds it, the goal's progress.
  void Refresh();
  // Whether the last change of 保留金币 reached tallowby.ini (true before any change).
  bool KeepCoinsSaved() const { return keepCoinsSaved_; }

 private:
  void FillThemes();
  void ChooseTheme(int themeId);
  void BarPicked(int index);
  void StartGoal();
  void StopGoal();
  void ShowProgress();
  void ShowKeepCoins();
  void KeepCoinsEdited();
  void ShowSell();
  void SellToggled();

  ui::AnalysisPage& page_;
  gamedata::GameContext& context_;
  std::filesystem::path iniFile_;
  // Set while the page itself fills a box, so that showing is not storing.
  bool showing_ = false;
  bool keepCoinsSaved_ = true;
  runtime::Connections connections_;
};

}  // namespace tallowby::goal
