// SPDX-License-Identifier: GPL-3.0-or-later
#include "goal/goal_page_controller.h"

#include <cstdint>
#include <string>
#include <utility>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/theme_progress.h"
#include "goal/goal_engine.h"
#include "goal/goal_settings.h"
#include "runtime/services.h"
#include "text/duration.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/analysis_page.h"

namespace tallowby::goal {
namespace {

using text::Decimal;
using text::Gb;

// Ties the goal controls of the analysis page to the account's engine and its stored settings.
// Clicks go to the engine's Start and Stop; the result comes back through context_.goal, which
// goalChanged announces, so no progress is kept here. The coin floor lives in the ini file and the
// sell switch in the account's settings; both are written when edited and read anew when the
// progress page is shown. While the controller fills one of these two controls it sets showing_,
// so that its own change is not saved as the player's edit.
const char* const kKeepCoinsNote = "目标买卡后金币不低于此数";

// Rows and theme ids differ because themes without cards are left out: if only 1 and 3 are listed,
// theme 3 sits at index 1. Gives -1 when nothing matches.
int IndexOfData(const ui::ComboBox& combo, std::int64_t data) {
  for (int index = 0; index < combo.Count(); ++index) {
    if (combo.ItemData(index) == data) return index;
  }
  return -1;
}

std::string StateLine(const GoalProgress& progress) {
  // A goal reached before the program started again is off, and still complete.
  const bool complete = progress.needed > 0 && progress.held >= progress.needed;
  if (progress.state == GoalProgress::State::kOff && complete) return Gb("已完成：这一套的卡片都在卡箱里了");
  switch (progress.state) {
    case GoalProgress::State::kWorking:
      return Gb("进行中：还要花 ") + Decimal(progress.coinsToSpend) + Gb(" 金币，剩余时间 ") +
             text::FormatDuration(progress.secondsLeft, false);
    case GoalProgress::State::kReached:
      return Gb("已完成：这一套的卡片都在卡箱里了");
    case GoalProgress::State::kStopped:
    case GoalProgress::State::kOff:
      break;
  }
  // A halted goal carries its reason; one the player stopped has none and gets the hint on how to
  // go on.
  return Gb("已停止：") + (progress.reason.empty() ? Gb("点“开始目标”继续") : progress.reason);
}

}  // namespace

// Theme id 0 stands for no goal chosen, so neither counts nor a state line are shown.
std::string GoalProgressText(const GoalProgress& progress) {
  if (progress.themeId == 0) return Gb("还没有目标：点上面的一条或在“目标套装”里选一个套装，再点“开始目标”");
  return Gb("目标【") + progress.themeName + Gb("】  卡片 ") + Decimal(progress.held) + "/" +
         Decimal(progress.needed) + "\r\n" + StateLine(progress);
}

GoalPageController::GoalPageController(ui::AnalysisPage& page, gamedata::GameContext& context,
                                       std::filesystem::path iniFile)
    : page_(page), context_(context), iniFile_(std::move(iniFile)) {
  connections_ += page_.progressChart.picked.Connect([this](int index) { BarPicked(index); });
  connections_ += page_.startGoalButton.clicked.Connect([this] { StartGoal(); });
  connections_ += page_.stopGoalButton.clicked.Connect([this] { StopGoal(); });
  connections_ += page_.keepCoinsEdit.textChanged.Connect([this] { KeepCoinsEdited(); });
  connections_ += page_.goalSellBox.toggled.Connect([this] { SellToggled(); });
  connections_ += context_.goalChanged.Connect([this] { ShowProgress(); });
  // The floor and the switch may have been changed in their files meanwhile: the page shows them anew.
  connections_ += page_.analysisTabs.pageChanged.Connect([this](int shown) {
    if (shown == ui::AnalysisPage::kProgressPage) Refresh();
  });
  page_.keepCoinsNote.SetCaption(Gb(kKeepCoinsNote));
  // The engine may have published before this page existed, and no signal would repeat that.
  ShowProgress();
}

void GoalPageController::Refresh() {
  // The list is filled once; filling it again would add every theme twice.
  if (page_.goalThemeChooser.Count() == 0) FillThemes();
  ShowKeepCoins();
  ShowSell();
  ShowProgress();
}

void GoalPageController::FillThemes() {
  const gamedata::CardCatalogue& catalogue = context_.catalogue;
  for (int themeId = 1; themeId <= gamedata::CardCatalogue::kMaxThemeId; ++themeId) {
    const std::string& name = catalogue.Theme(themeId).name;
    // The themes a goal can be: those the engine finds cards of.
    if (!name.empty() && !gamedata::ThemeCards(themeId, catalogue).empty()) {
      page_.goalThemeChooser.AddItem(name, themeId);
    }
  }
}

// Fills the list first if need be, as a bar can be picked or a goal shown before Refresh has run.
// A theme that is not listed leaves the choice as it was.
void GoalPageController::ChooseTheme(int themeId) {
  if (page_.goalThemeChooser.Count() == 0) FillThemes();
  const int index = IndexOfData(page_.goalThemeChooser, themeId);
  if (index >= 0) page_.goalThemeChooser.SetCurrentIndex(index);
}

void GoalPageController::BarPicked(int index) {
  const auto& bars = page_.progressChart.Bars();
  if (index < 0 || static_cast<std::size_t>(index) >= bars.size()) return;
  // The bar's data carries the theme id; its position in the chart is not one.
  ChooseTheme(static_cast<int>(bars[static_cast<std::size_t>(index)].data));
}

void GoalPageController::StartGoal() {
  // The settings and the engine are both needed, and either can be absent, so this is tested
  // before the choice of theme.
  if (!context_.settings || !context_.goalEngine) {
    runtime::ShowMessage(Gb("请先登录"));
    return;
  }
  if (page_.goalThemeChooser.CurrentIndex() < 0) {
    runtime::ShowMessage(Gb("请先选择一个套装：点套装进度图里的一条，或在“目标套装”里选"));
    return;
  }
  // A refused start says why in the progress it leaves, which the page shows either way.
  static_cast<void>(context_.goalEngine->Start(static_cast<int>(page_.goalThemeChooser.CurrentData())));
  // Shown directly as well, since an unchanged progress sends no signal.
  ShowProgress();
}

void GoalPageController::StopGoal() {
  if (context_.goalEngine) context_.goalEngine->Stop();
  ShowProgress();
}

void GoalPageController::ShowProgress() {
  const GoalProgress& progress = context_.goal;
  page_.goalProgress.SetCaption(GoalProgressText(progress));
  // The goal's theme is what the chooser shows until the player picks another.
  if (progress.themeId != 0 && page_.goalThemeChooser.CurrentIndex() < 0) ChooseTheme(progress.themeId);
}

void GoalPageController::ShowKeepCoins() {
  std::string error;
  const std::int64_t coins = ReadKeepCoins(iniFile_, &error);
  showing_ = true;
  // An unusable value still puts the number ReadKeepCoins returned into the box; the note below
  // tells the player about it.
  page_.keepCoinsEdit.SetText(Decimal(coins));
  showing_ = false;
  page_.keepCoinsNote.SetCaption(error.empty() ? Gb(kKeepCoinsNote)
                                               : Gb("tallowby.ini 的 keep-coins 不是数字，按 0 计"));
}

void GoalPageController::KeepCoinsEdited() {
  if (showing_) return;
  // The box takes digits only, and no more than fit: an empty box is no floor.
  const std::int64_t coins = text::ToInt64(page_.keepCoinsEdit.Text());
  // Saved on each change of the text. The engine asks for the floor whenever it plans or buys, so
  // it needs no call from here.
  keepCoinsSaved_ = WriteKeepCoins(iniFile_, coins);
  page_.keepCoinsNote.SetCaption(keepCoinsSaved_ ? Gb(kKeepCoinsNote) : Gb("没有保存：无法写入 tallowby.ini"));
}

void GoalPageController::ShowSell() {
  showing_ = true;
  // Without settings the box is shown unticked.
  page_.goalSellBox.SetChecked(context_.settings && ReadGoal(*context_.settings).sell);
  showing_ = false;
}

void GoalPageController::SellToggled() {
  if (showing_) return;
  if (!context_.settings) {
    // Puts the tick back before the message, so the box does not show a choice that was not
    // stored.
    ShowSell();
    runtime::ShowMessage(Gb("请先登录"));
    return;
  }
  // The other keys of the goal stay as stored: the engine writes them when it starts or stops.
  StoredGoal stored = ReadGoal(*context_.settings);
  stored.sell = page_.goalSellBox.Checked();
  if (!WriteGoal(*context_.settings, stored)) {
    context_.log.Append(Gb("[目标]无法写入设置文件config.ini，卖卡的选择没有保存\r\n"));
  }
  // Shows what the settings now hold, not what was clicked.
  ShowSell();
}

}  // namespace tallowby::goal
