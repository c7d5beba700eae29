// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the top-level controls and the pages it is made of, each page with its
// controls at their designed places. Operations read and write these models; the Qt view shows
// them.

#include "ui/controls.h"
#include "ui/pages/analysis_page.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/info_page.h"
#include "ui/pages/main_menus.h"
#include "ui/pages/stove_page.h"
#include "ui/pages/switches_page.h"

namespace tallowby::ui {

class MainWindow : public Window {
 public:
  MainWindow();

  // Compact and wide widths of the window.
  static constexpr int kNarrowWidth = 360;
  static constexpr int kWideWidth = 810;

  // Pages of 高级选择夹1, by index.
  enum Tabs1Page { kInfoPage = 0, kBoxesPage = 1, kStovePage = 2, kSwitchPage = 3 };

  // Top level.
  TabControl tabs1{"高级选择夹1", {0, 0, 344, 480}};
  Button panelToggle{"按钮2", {347, 190, 6, 112}};
  TabControl tabs3{"高级选择夹3", {355, 0, 440, 480}};
  StatusBar statusBar{"状态条1", {0, 476, 804, 20}};
  Label about{"标签3", {88, 496, 272, 112}};  // hidden; holds the about block

  // Pages of 高级选择夹1 (the boxes page holds 高级选择夹2 with the five pages after it) and of
  // 高级选择夹3.
  InfoPage info;
  BoxesPage boxes;
  SafeBoxPage safeBox;
  MarketPage market;
  SecondaryAccountsPage secondary;
  PurchasePage purchase;
  StovePage stove;
  SwitchesPage switches;
  AnalysisPage analysis;

  MainMenus menus;

  // Switches between the compact and the wide layout.
  void TogglePanel();
};

}  // namespace tallowby::ui
