// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's menu bar (菜单(C), 其他功能, 帮助(H)) and the holder 右键功能 of the lists'
// context menus. The context menus themselves belong to the pages whose lists pop them up.

#include <vector>

#include "ui/controls.h"

namespace tallowby::ui {

// Items of 菜单(C), which is also the tray icon's menu.
struct TrayMenuItem {
  static constexpr char kShow[] = "显示";
  static constexpr char kHide[] = "隐藏";
  static constexpr char kSettings[] = "设置";
  static constexpr char kLogInAgain[] = "重新登录";
  static constexpr char kExit[] = "退出";
};

// Items of 其他功能.
struct OtherMenuItem {
  static constexpr char kUpdateData[] = "更新数据";
  static constexpr char kUpgradeSafeBox[] = "升级保险箱";
  static constexpr char kUpgradeExchangeBox[] = "升级交换箱";
};

// Items of 帮助(H).
struct HelpMenuItem {
  static constexpr char kOpenWebsite[] = "打开官方网站";
  static constexpr char kVersion[] = "版本";
  static constexpr char kContact[] = "联系方式";
};

struct MainMenus {
  MainMenus();
  MainMenus(const MainMenus&) = delete;
  MainMenus& operator=(const MainMenus&) = delete;

  // The menus of the menu bar, in order. 右键功能 is not among them: its entries act on a list's
  // selection and only make sense popped up from that list.
  std::vector<Menu*> Bar() { return {&trayMenu, &otherMenu, &helpMenu}; }

  Menu trayMenu{"菜单(C)"};
  Menu otherMenu{"其他功能"};
  Menu helpMenu{"帮助(H)"};
  Menu contextMenus{"右键功能"};
  Menu chooseRefineMenu{"选择炼卡"};
};

}  // namespace tallowby::ui
