#pragma once
// The main window's controls, named as the program names them, with their designed places.
// Operations read and write these models; the Qt view shows them.

#include <vector>

#include "ui/controls.h"

namespace tallowby::ui {

class MainWindow : public Window {
 public:
  MainWindow();

  // Compact and wide widths of the window.
  static constexpr int kNarrowWidth = 360;
  static constexpr int kWideWidth = 810;

  // Top level.
  TabControl tabs1{"高级选择夹1", {0, 0, 344, 480}};
  Button panelToggle{"按钮2", {347, 190, 6, 112}};
  TabControl tabs3{"高级选择夹3", {355, 0, 440, 480}};
  StatusBar statusBar{"状态条1", {0, 476, 804, 20}};
  Label about{"标签3", {88, 496, 272, 112}};  // hidden; holds the about block

  // Page 我的信息.
  GroupBox infoGroup{"分组框1", {25, 4, 310, 100}};
  PictureBox avatar{"图片框1", {8, 14, 50, 80}};
  Label userLabel{"标签2", {68, 24, 32, 18}};
  Label nickLabel{"我的信息名称", {106, 24, 141, 18}};
  Label levelCaption{"标签1", {249, 24, 30, 18}};
  Label levelLabel{"我的信息等级", {286, 24, 15, 18}};
  Label moneyCaption{"标签5", {68, 48, 32, 18}};
  Label moneyLabel{"我的信息金币", {105, 48, 54, 18}};
  Label expCaption{"标签4", {161, 49, 32, 18}};
  Label expLabel{"我的信息经验", {197, 48, 90, 18}};
  Label exchangeBoxCaption{"标签6", {68, 72, 48, 18}};
  Label exchangeBoxLabel{"我的信息换卡箱", {116, 72, 34, 18}};
  Label safeBoxCaption{"标签7", {150, 72, 42, 18}};
  Label safeBoxLabel{"我的信息保险箱", {199, 72, 29, 18}};
  Button drawButton{"抽卡次数按钮", {239, 69, 64, 24}};
  Timer selfRefreshTimer{"自我刷新时钟"};
  GroupBox cardInfoGroup{"分组框2", {25, 108, 310, 252}};
  EditBox activityLog{"信息提示编辑框", {7, 20, 296, 224}, EditBox::Kind::MultiLine};
  GroupBox adGroup{"分组框3", {25, 367, 310, 100}};

  // Page 交保换箱.
  GroupBox exchangeBoxGroup{"分组框4", {25, 8, 310, 200}};
  ListView exchangeBoxList{"超级列表框3", {4, 13, 300, 184}};
  TabControl tabs2{"高级选择夹2", {24, 208, 312, 264}};
  ListView safeBoxList{"超级列表框2", {5, 25, 300, 231}};
  ListView marketList{"超级列表框4", {5, 25, 299, 215}};
  Label marketCountdown{"交卡区时间倒计时", {56, 242, 208, 20}};
  Timer marketTimer{"市场时钟"};
  ListView nextMarketList{"超级列表框1", {5, 25, 299, 215}};
  Label nextMarketCountdown{"交卡区时间倒计时1", {57, 242, 208, 20}};
  Button refreshSecondaryButton{"按钮1", {7, 29, 73, 24}};
  ComboBox themeChooser{"组合框1", {96, 32, 100, 20}};
  ComboBox themeCards{"组合框2", {200, 32, 100, 20}};
  ListView secondaryList{"超级列表框7", {5, 57, 300, 191}};
  Label purchaseThemeLabel{"标签9", {18, 32, 94, 24}};
  ComboBox purchaseThemeChooser{"组合框3", {123, 35, 133, 20}};
  ListView purchaseList{"超级列表框6", {5, 64, 300, 160}};

  // Page 炼卡炉.
  GroupBox stoveGroup{"分组框6", {25, 7, 310, 137}};
  ListView stoveList{"超级列表框_我的炼炉", {4, 16, 299, 115}};
  Timer stoveTimer{"炼炉时钟"};
  GroupBox recipeGroup{"分组框7", {24, 152, 310, 312}};
  Label recipeThemeLabel{"标签11", {15, 16, 152, 24}};
  ComboBox recipeThemeChooser{"组合框4", {170, 17, 126, 20}};
  ListView recipeList{"超级列表框_我的炼炉1", {4, 48, 299, 152}};
  GroupBox refineOrderGroup{"分组框12", {4, 205, 125, 104}};
  EditBox refineOrderEdit{"自顺编辑框", {3, 16, 120, 85}, EditBox::Kind::MultiLine};
  GroupBox stealOrderGroup{"分组框13", {132, 205, 125, 104}};
  EditBox stealOrderEdit{"偷顺编辑框", {3, 16, 120, 85}, EditBox::Kind::MultiLine};
  Button generateOrdersButton{"按钮7", {264, 216, 40, 88}};

  // Page 功能开关.
  GroupBox switchGroup{"分组框5", {25, 8, 310, 240}};
  CheckBox autoDrawBox{"选择框1", {7, 16, 80, 24}};
  CheckBox autoCollectBox{"选择框2", {8, 46, 80, 24}};
  CheckBox exchangeAccountBox{"选择框8", {103, 48, 80, 24}};
  CheckBox autoStealBox{"选择框3", {8, 76, 80, 24}};
  CheckBox autoRefineBox{"选择框4", {8, 106, 80, 24}};
  CheckBox autoBuyBox{"选择框7", {104, 104, 80, 24}};
  CheckBox stealAccountBox{"选择框5", {8, 136, 80, 24}};
  EditBox stealAccountEdit{"编辑框1", {96, 137, 96, 20}};
  CheckBox randomStealBox{"选择框6", {8, 166, 80, 24}};
  CheckBox dailyRewardBox{"选择框9", {8, 200, 111, 24}};
  EditBox secondaryAccountsEdit{"编辑框2", {191, 16, 104, 88}, EditBox::Kind::MultiLine};
  Button clearSwitchesButton{"按钮3", {72, 264, 64, 24}};
  Button saveSwitchesButton{"按钮4", {200, 264, 64, 24}};
  GroupBox switchAdGroup{"分组框8", {25, 296, 310, 168}};
  Label redCaptionNote{"标签8", {79, 32, 176, 24}};

  // Pages of 高级选择夹3.
  Button hiddenButton5{"按钮5", {340, 184, 80, 32}};
  ListView boxIndexList{"超级列表框5", {8, 56, 300, 312}};

  // Menus: the bar, and the holder of the lists' context menus.
  Menu trayMenu{"菜单(C)"};
  Menu otherMenu{"其他功能"};
  Menu helpMenu{"帮助(H)"};
  Menu contextMenus{"右键功能"};
  Menu exchangeBoxMenu{"换卡箱"};
  Menu safeBoxMenu{"保险箱"};
  Menu friendMenu{"好友"};
  Menu marketMenu{"市场"};
  Menu purchaseMenu{"卡片购买"};
  Menu stoveMenu{"炼炉箱"};
  Menu refineMenu{"炼卡"};
  Menu chooseRefineMenu{"选择炼卡"};
  std::vector<Menu*> MenuBar() { return {&trayMenu, &otherMenu, &helpMenu, &contextMenus}; }

  // Pages of 高级选择夹1, 高级选择夹2 and 高级选择夹3, by index.
  enum Tabs1Page { kInfoPage = 0, kBoxesPage = 1, kStovePage = 2, kSwitchPage = 3 };
  enum Tabs2Page { kSafeBoxPage = 0, kMarketPage = 1, kNextMarketPage = 2, kSecondaryPage = 3, kPurchasePage = 4 };

  // Switches between the compact and the wide layout.
  void TogglePanel();

 private:
  void BuildMenus();
  void AddColumns();
};

}  // namespace tallowby::ui
