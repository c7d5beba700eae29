// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_controller.h"

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "stoves/collecting.h"
#include "stoves/orders.h"
#include "stoves/recipe_list.h"
#include "stoves/refining.h"
#include "stoves/stove_timers.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/main_window.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {

// Turns page, button, timer and menu events into stove operations on one shared area and state. A
// right-click stores the stove row or recipe card before its menu opens; stealing uses the stored
// card, while refining and adding to an order read the list's selection again when their item is
// chosen. Other areas reach the stove refresh through a callback placed in the context. A signal
// that the exchange box has room restarts the work that a full box stopped.
StoveController::StoveController(ui::TabControl& tabs1, ui::StovePage& page, ui::Timer& selfRefreshTimer,
                                 gamedata::GameContext& context)
    : area_{page, context} {
  connections_ += tabs1.pageChanged.Connect([this](int selected) {
    if (selected == ui::MainWindow::kStovePage) LoadOrders(area_.stove, area_.context);
  });
  connections_ += page.generateOrdersButton.clicked.Connect([this] { GenerateOrders(area_.stove, area_.context); });
  connections_ += page.stoveTimer.tick.Connect([this] { StoveTimerTick(area_, state_); });
  connections_ += selfRefreshTimer.tick.Connect([this] { SelfRefreshTick(area_); });
  connections_ += page.recipeThemeChooser.selectionChanged.Connect([this] {
    ListRefinableCards(area_.stove.recipeThemeChooser, area_.stove.recipeList, area_.context.catalogue);
  });
  BindStoveMenu();
  BindRefineMenu();
  context.refresh.stoves = [this] { RefreshStoveStatus(); };
  // A collect refused for a full box left the timer stopped; room in the box lets it go on now,
  // not only at the next self-refresh. A refresh since then has restarted the timer already.
  connections_ += context.exchangeBoxHasRoom.Connect([this] {
    // While a collect runs the flag stays set, so a later signal can still act on it.
    if (!state_.waitingForRoom || state_.collectsRunning > 0) return;
    // Cleared before the refresh, which processes window events: a second signal arriving in them
    // then finds nothing to do.
    state_.waitingForRoom = false;
    // An interval of 0 is a stopped timer; the refresh sets it going again itself.
    if (area_.stove.stoveTimer.Interval() == 0) RefreshStoveStatus();
  });
}

// The callback captures `this` and the context outlives the controller, so leaving it set would
// let other areas call into a destroyed object.
StoveController::~StoveController() { area_.context.refresh.stoves = nullptr; }

void StoveController::BindStoveMenu() {
  ui::StovePage& page = area_.stove;
  connections_ += page.stoveList.rightClicked.Connect([this, &page](int) {
    // Keeps the row's data together with its index, so the choice survives a refresh that replaces
    // the typed rows while the menu is open. A click with no valid row selected stores a blank
    // row.
    state_.currentRow = CurrentStoveRowFrom(area_.context.state.stoves, page.stoveList.SelectedRow());
    page.stoveMenu.Popup();
  });
  connections_ += page.stoveMenu.OnItem(ui::StoveMenuItem::kCollect,
                                        [this] { CollectStoveCard(area_, state_, StartedBy::kUser); });
  connections_ += page.stoveMenu.OnItem(ui::StoveMenuItem::kRefresh, [this] { RefreshStoveStatus(); });
}

void StoveController::BindRefineMenu() {
  ui::StovePage& page = area_.stove;
  connections_ += page.recipeList.rightClicked.Connect([this, &page](int) {
    // Stored for StealForRecipeCard, which does not look at the list again.
    state_.recipeCard = RefinableCardAt(page.recipeList, page.recipeList.SelectedRow());
    page.refineMenu.Popup();
  });
  connections_ += page.refineMenu.OnItem(ui::RefineMenuItem::kRefine, [this] { RefineChosenRecipe(); });
  connections_ += page.refineMenu.OnItem(ui::RefineMenuItem::kSteal, [this] { StealForRecipeCard(); });
  connections_ += page.refineMenu.OnItem(ui::RefineMenuItem::kOpenWebWindow, [this] {
    if (area_.context.openWebWindow) area_.context.openWebWindow();
  });
  connections_ += page.refineMenu.OnItem(ui::RefineMenuItem::kAddToRefineOrder,
                                         [this] { AddToRefineOrder(area_.stove, ChosenRecipe()); });
  connections_ += page.refineMenu.OnItem(ui::RefineMenuItem::kAddToStealOrder,
                                         [this] { AddToStealOrder(area_.stove, ChosenRecipe()); });
}

// Reads the selection at the moment of the call, not the card stored by the right-click.
const gamedata::CardInfo& StoveController::ChosenRecipe() const {
  const ui::ListView& list = area_.stove.recipeList;
  return area_.context.catalogue.Card(RefinableCardAt(list, list.SelectedRow()));
}

void StoveController::RefreshStoveStatus() { stoves::RefreshStoveStatus(area_.stove, area_.context); }

void StoveController::RefineChosenRecipe() {
  const ui::ListView& list = area_.stove.recipeList;
  const std::int32_t card = RefinableCardAt(list, list.SelectedRow());
  // Refuses both a selection without a card and a card whose catalogue entry has no theme, before
  // anything is sent to a stove.
  if (card == 0 || area_.context.catalogue.Card(card).themeId.empty()) {
    runtime::ShowMessage(text::Gb("请从新选择所要炼的卡片"), "");
    return;
  }
  // The log tells what came of it; nothing follows from it here.
  static_cast<void>(RefineCard(area_, card));
}

void StoveController::StealForRecipeCard() {
  gamedata::GameContext& context = area_.context;
  const std::string account = context.Setting(settings::keys::kStealFriend);
  // Needs the switch on and an account filled in; otherwise the menu item does nothing, without a
  // message.
  if (!context.IsOn(settings::keys::kUseStealFriend) || account.empty()) return;
  // StartedBy is left at its default, the user, so a refusal for a second friend's stove appears
  // as a message box.
  static_cast<void>(StealStove(area_, state_.recipeCard, static_cast<std::int32_t>(text::ToInt64(account))));
  // The outcome is not examined, so the profile is read again even when nothing was started.
  context.refresh.Profile();
}

}  // namespace tallowby::stoves
