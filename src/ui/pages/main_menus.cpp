// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/main_menus.h"

namespace tallowby::ui {

// Fills the three menus of the menu bar, entries in display order, with a separator before the
// login and exit entries; contextMenus and chooseRefineMenu get no entries here.
MainMenus::MainMenus() {
  trayMenu.AddItems({TrayMenuItem::kShow, TrayMenuItem::kHide, TrayMenuItem::kSettings, kMenuSeparator,
                     TrayMenuItem::kLogInAgain, TrayMenuItem::kExit});
  otherMenu.AddItems({OtherMenuItem::kUpdateData, OtherMenuItem::kUpgradeSafeBox, OtherMenuItem::kUpgradeExchangeBox});
  helpMenu.AddItems({HelpMenuItem::kOpenWebsite, HelpMenuItem::kVersion, HelpMenuItem::kContact});
}

}  // namespace tallowby::ui
