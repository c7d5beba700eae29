// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include "text/encoding.h"
#include "ui/about_block.h"

namespace tallowby::ui {

using text::Gb;

// Fills the top-level tabs and places the pages through one Placement, parents before children:
// tabs1, then boxes, then the four pages that sit on boxes.tabs2. The pages' context menus are
// then gathered under menus.contextMenus. TogglePanel later changes only the window width and the
// position of the toggle button.
MainWindow::MainWindow() : Window("MainWindow", {50, 50, kWideWidth, 581}) {
  for (const char* page : {"我的信息", "交保换箱", "炼卡炉", "功能开关"}) tabs1.AddPage(Gb(page));
  for (const char* page : {"卡片分析", "排名榜", "论坛信息"}) tabs3.AddPage(Gb(page));
  about.SetCaption(Gb(ui::about::BlockText()));
  about.SetVisible(false);

  Placement placement = Placer();
  placement.Add(tabs1);
  placement.Add(panelToggle);
  placement.Add(tabs3);
  placement.Add(statusBar);
  placement.Add(about);
  info.Place(placement, tabs1, kInfoPage);
  boxes.Place(placement, tabs1, kBoxesPage);
  safeBox.Place(placement, boxes.tabs2);
  market.Place(placement, boxes.tabs2);
  secondary.Place(placement, boxes.tabs2);
  purchase.Place(placement, boxes.tabs2);
  stove.Place(placement, tabs1, kStovePage);
  switches.Place(placement, tabs1, kSwitchPage);
  // This call also fills pages 1 and 2 of tabs3, so the three pages added above must keep their
  // order.
  analysis.Place(placement, tabs3, 0);

  for (Menu* m : {&boxes.exchangeBoxMenu, &safeBox.safeBoxMenu, &secondary.friendMenu, &market.marketMenu,
                  &purchase.purchaseMenu, &stove.stoveMenu, &menus.chooseRefineMenu}) {
    menus.contextMenus.AddSubmenu(*m);
  }
}

void MainWindow::TogglePanel() {
  Rect toggle = panelToggle.Geometry();
  // Any width but 360 narrows: a window 900 wide goes to 360, and the next call makes it 810, not
  // 900.
  if (Geometry().width != kNarrowWidth) {
    Resize(kNarrowWidth, Geometry().height);
    toggle.x = 347;
  } else {
    Resize(kWideWidth, Geometry().height);
    toggle.x = 797;
  }
  panelToggle.SetGeometry(toggle);
}

}  // namespace tallowby::ui
