// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/settings_pages_controller.h"

#include <string>
#include <string_view>

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "stoves/orders.h"
#include "stoves/recipe_list.h"
#include "stoves/switches.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stoves {
namespace {

// The one price a card refined in a friend's stove may have.
constexpr std::string_view kStealPrice = "40";

}  // namespace

SettingsPagesController::SettingsPagesController(ui::TabControl& tabs1, ui::SwitchesPage& switches,
                                                 ui::StovePage& stove, gamedata::GameContext& context)
    : switches_(switches), stove_(stove), context_(context) {
  connections_ += tabs1.pageChanged.Connect([this](int page) { PageSelected(page); });
  connections_ += switches_.saveSwitchesButton.clicked.Connect([this] { SaveSwitches(switches_, context_); });
  connections_ += stove_.generateOrdersButton.clicked.Connect([this] { GenerateOrders(stove_, context_); });
  connections_ += stove_.refineMenu.OnItem(ui::RefineMenuItem::kAddToRefineOrder, [this] { AddToRefineOrder(); });
  connections_ += stove_.refineMenu.OnItem(ui::RefineMenuItem::kAddToStealOrder, [this] { AddToStealOrder(); });
}

void SettingsPagesController::PageSelected(int page) {
  if (page == ui::MainWindow::kSwitchPage) LoadSwitches(switches_, context_);
  if (page == ui::MainWindow::kStovePage) LoadOrders(stove_, context_);
}

const gamedata::CardInfo& SettingsPagesController::ChosenRecipe() const {
  const ui::ListView& recipes = stove_.recipeList;
  return context_.catalogue.Card(RefinableCardAt(recipes, recipes.SelectedRow()));
}

void SettingsPagesController::AddToRefineOrder() {
  const std::string& name = ChosenRecipe().name;
  // Without a chosen card there is no name, and an empty line would only be dropped again.
  if (name.empty()) return;
  stove_.refineOrderEdit.Append(name + "\r\n");
}

void SettingsPagesController::AddToStealOrder() {
  const gamedata::CardInfo& card = ChosenRecipe();
  if (card.price != kStealPrice) {
    runtime::ShowMessage(text::Gb("偷炉只能炼制40的卡片请重新选择"));
    return;
  }
  stove_.stealOrderEdit.Append(card.name + "\r\n");
}

}  // namespace tallowby::stoves
