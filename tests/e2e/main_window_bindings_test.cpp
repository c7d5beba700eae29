// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's bindings with the whole client core logged in to the local game service:
// each list pops up its own context menu (and only those that have one), and every menu item,
// button and page change that the window leaves without an operation changes nothing at all.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/client_fixture.h"

namespace tallowby::e2e {
namespace {

// Everything a user could see of the window, as one text: each control's place, visibility and
// contents.
std::string Snapshot(const ui::MainWindow& window) {
  // Of the window itself only the caption, width and visibility go in, so a change to its height
  // alone would leave this line the same.
  std::string all = window.Caption() + "|" + std::to_string(window.Geometry().width) + "|" +
                    std::to_string(window.Visible()) + "\n";
  for (const ui::Control* control : window.Controls()) {
    const ui::Rect& g = control->Geometry();
    all += control->Name() + " " + std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) +
           "," + std::to_string(g.height) + " " + std::to_string(control->Visible()) + ":";
    // The casts are separate tests, not an else chain: a control that matches none still leaves
    // its name, rectangle and visibility, and one that matches several adds each part.
    if (const auto* label = dynamic_cast<const ui::Label*>(control)) all += label->Caption();
    if (const auto* box = dynamic_cast<const ui::CheckBox*>(control)) all += std::to_string(box->Checked());
    if (const auto* edit = dynamic_cast<const ui::EditBox*>(control)) all += edit->Text();
    if (const auto* timer = dynamic_cast<const ui::Timer*>(control)) all += std::to_string(timer->Interval());
    if (const auto* tabs = dynamic_cast<const ui::TabControl*>(control)) all += std::to_string(tabs->CurrentPage());
    if (const auto* combo = dynamic_cast<const ui::ComboBox*>(control)) {
      all += std::to_string(combo->CurrentIndex()) + combo->Text();
    }
    if (const auto* list = dynamic_cast<const ui::ListView*>(control)) {
      // The selected row is part of the text, so a selection made between two snapshots makes them
      // differ.
      all += std::to_string(list->SelectedRow());
      for (const auto& row : list->Rows()) {
        // A tab ends each cell and a semicolon each row, so a row of "a" and "b" reads "a\tb\t;"
        // and cannot be mistaken for one cell "ab".
        for (const std::string& cell : row.cells) all += cell + "\t";
        all += ";";
      }
    }
    all += "\n";
  }
  return all;
}

// Logs in as 10001 before each test and then listens to the menus, so that a test can read from
// popups which of them opened and in what order.
class MainWindowBindings : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    client = &NewClient();
    // The login script has to be in place before the creation sequence, which includes the login.
    loginScript = TypeLogin("10001", "secret", kCode);
    ASSERT_TRUE(client->RunCreationSequence());
    ui::MainWindow& window = client->Window();
    for (ui::Menu* menu : {&window.boxes.exchangeBoxMenu, &window.safeBox.safeBoxMenu, &window.secondary.friendMenu,
                           &window.market.marketMenu, &window.purchase.purchaseMenu, &window.stove.stoveMenu,
                           &window.stove.refineMenu, &window.menus.chooseRefineMenu, &window.menus.trayMenu,
                           &window.menus.otherMenu, &window.menus.helpMenu, &window.menus.contextMenus}) {
      // The menu pointer is captured by value because the handler outlives the loop variable.
      // Connecting after the creation sequence keeps start-up out of popups.
      menu->popupRequested.Connect([this, menu] { popups.push_back(menu->Name()); });
    }
  }

  app::Client* client = nullptr;
  // Names of the opened menus, oldest first; nothing empties it except the test itself.
  std::vector<std::string> popups;
};

TEST_F(MainWindowBindings, EachListPopsUpItsOwnContextMenu) {
  ui::MainWindow& window = client->Window();
  struct Case {
    ui::ListView* list;
    const char* menu;  // null: the list has no context menu
  };
  const Case cases[] = {
      {&window.boxes.exchangeBoxList, "换卡箱"},   {&window.safeBox.safeBoxList, "保险箱"},
      {&window.market.marketList, "市场"},         {&window.purchase.purchaseList, "卡片购买"},
      {&window.secondary.secondaryList, "好友"},   {&window.stove.stoveList, "炼炉箱"},
      {&window.stove.recipeList, "炼卡"},          {&window.market.nextMarketList, nullptr},
      {&window.analysis.boxIndexList, nullptr},
  };
  // These two lists show the cards of the theme picked in their chooser, so a theme is set before
  // they are clicked.
  window.purchase.purchaseThemeChooser.SetCurrentIndex(0);
  window.stove.recipeThemeChooser.SetCurrentIndex(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list->Name());
    popups.clear();
    // An empty list is clicked at row -1, on no row, so the case does not depend on the list
    // having contents.
    c.list->RightClick(c.list->RowCount() > 0 ? 0 : -1);
    // The whole vector is compared: for the market list it must be exactly {"市场"}, so a second
    // popup or another list's menu fails as well. A null menu expects an empty vector.
    EXPECT_EQ(popups, c.menu ? std::vector<std::string>{c.menu} : std::vector<std::string>{});
  }
}

TEST_F(MainWindowBindings, ItemsAndControlsWithoutAnOperationChangeNothing) {
  ui::MainWindow& window = client->Window();
  // A selected row everywhere, so that an item acting on a selection would have one.
  for (ui::ListView* list : {&window.boxes.exchangeBoxList, &window.safeBox.safeBoxList, &window.market.marketList,
                             &window.stove.stoveList}) {
    list->Select(0);
  }
  // Taken after the selections above, since the snapshot includes each list's selected row.
  const std::string before = Snapshot(window);
  // Copies of the account values, kept to compare with the state after the refresh at the end.
  const auto money = client->State().profile.money;
  const int exchangeBoxCount = client->State().exchangeBoxCount;

  struct MenuItem {
    ui::Menu* menu;
    const char* item;
  };
  const MenuItem none[] = {
      {&window.menus.trayMenu, "设置"},
      {&window.menus.otherMenu, "更新数据"},
      {&window.menus.otherMenu, "升级保险箱"},
      {&window.menus.otherMenu, "升级交换箱"},
      {&window.menus.helpMenu, "打开官方网站"},
      {&window.menus.helpMenu, "版本"},
      {&window.menus.helpMenu, "联系方式"},
      {&window.boxes.exchangeBoxMenu, "卖掉卡片(全)"},
      {&window.secondary.friendMenu, "好友交换卡片"},
      {&window.purchase.purchaseMenu, "预约换卡(未开放)"},
      {&window.stove.refineMenu, "按照自练顺炼"},
      {&window.stove.refineMenu, "按照偷练顺炼"},
      {&window.stove.stoveMenu, "取消"},
  };
  for (const MenuItem& m : none) {
    SCOPED_TRACE(m.item);
    // Stops the test if the caption is not in the menu; otherwise a renamed item could pass as one
    // that changes nothing.
    ASSERT_TRUE(m.menu->HasItem(m.item));
    m.menu->Choose(m.item);
    // Compared after each item, with the same starting text, so the first failure's trace names
    // the item that made the change.
    EXPECT_EQ(Snapshot(window), before);
  }
  for (ui::Button* button : {&window.switches.clearSwitchesButton, &window.analysis.hiddenButton5}) {
    SCOPED_TRACE(button->Name());
    button->Click();
    EXPECT_EQ(Snapshot(window), before);
  }
  // 高级选择夹2 changes its page and nothing else.
  for (int page = 1; page < window.boxes.tabs2.PageCount(); ++page) window.boxes.tabs2.SelectPage(page);
  // The current page is in the snapshot, so the tabs must go back to page 0, the one showing when
  // it was taken. With three pages the order is 1, 2, 0.
  window.boxes.tabs2.SelectPage(0);
  EXPECT_EQ(Snapshot(window), before);

  // No earlier line clears popups here, so this covers every item, button and page change above.
  EXPECT_TRUE(popups.empty());
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(exitCodes_.empty());
  // The client's state is only its own copy, so the profile is fetched again before comparing.
  // This comes after the last snapshot, which a refresh might alter.
  client->Context().refresh.Profile();
  EXPECT_EQ(client->State().profile.money, money) << "no request changed the account";
  EXPECT_EQ(client->State().exchangeBoxCount, exchangeBoxCount);
}

}  // namespace
}  // namespace tallowby::e2e
