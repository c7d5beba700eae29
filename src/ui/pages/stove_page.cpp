// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/stove_page.h"

#include "text/encoding.h"

namespace tallowby::ui {

using text::Gb;

// Prepares the stove page in two steps. The constructor sets captions, list columns and the two
// context menus, using only the page's own members. Place then builds the nesting: two groups on
// the tab page, and inside the recipe group two further groups that each hold one order edit box.
StovePage::StovePage() {
  stoveGroup.SetCaption(Gb("我的炼炉"));
  recipeGroup.SetCaption(Gb("选择所要炼的卡片"));
  recipeThemeLabel.SetCaption(Gb("选择所需要炼制的卡片套装"));
  refineOrderGroup.SetCaption(Gb("炼卡（自顺）"));
  stealOrderGroup.SetCaption(Gb("炼卡（偷顺）"));
  generateOrdersButton.SetCaption(Gb("生成"));
  stoveList.AddColumns(kStoveColumns);
  recipeList.AddColumns(kRecipeColumns);

  using Refine = RefineMenuItem;
  refineMenu.AddItems({Refine::kRefine, Refine::kSteal, Refine::kOpenWebWindow, kMenuSeparator, Refine::kAddToRefineOrder,
                       Refine::kAddToStealOrder, kMenuSeparator, Refine::kRefineByOrder, Refine::kStealByOrder});
  // Attached before the other entries, so the submenu comes first in the stove menu. The same
  // refineMenu object also serves the recipe list, so a changed entry shows up in both places.
  stoveMenu.AddSubmenu(refineMenu);
  stoveMenu.AddItems({StoveMenuItem::kCollect, StoveMenuItem::kCancel, kMenuSeparator, StoveMenuItem::kRefresh});
}

void StovePage::Place(Placement& placement, TabControl& tabs, int page) {
  placement.Add(stoveGroup, &tabs, page);
  placement.Add(stoveList, &stoveGroup);
  placement.Add(stoveTimer, &stoveGroup);
  placement.Add(recipeGroup, &tabs, page);
  placement.Add(recipeThemeLabel, &recipeGroup);
  placement.Add(recipeThemeChooser, &recipeGroup);
  placement.Add(recipeList, &recipeGroup);
  placement.Add(refineOrderGroup, &recipeGroup);
  placement.Add(refineOrderEdit, &refineOrderGroup);
  placement.Add(stealOrderGroup, &recipeGroup);
  placement.Add(stealOrderEdit, &stealOrderGroup);
  placement.Add(generateOrdersButton, &recipeGroup);
}

}  // namespace tallowby::ui
