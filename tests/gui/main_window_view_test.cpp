// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view: pages, menus, timers and the two widths.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "gui_test_support.h"
#include "ui/main_window.h"
#include "ui/qt/menu_views.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Q;

// Checks how a main window model is turned into Qt widgets, with no client or server behind it.
// Each test gets a fresh model and a view built on it, finds widgets by their object names, and
// compares placement, kind and state. Menus and sizes are also followed from one side to the
// other: an action triggered in Qt must arrive at the model's signal, and a resize of the model
// must arrive at the widget. The model is declared before the view, so it is built first and
// outlives it.
class MainWindowViewTest : public ::testing::Test {
 protected:
  MainWindow model;
  WindowView view{model};
  QWidget* window() const { return view.Widget(); }
};

// Gives the index of the first tab with this title, or -1 when there is none; callers must check
// before passing it to widget().
int PageTitled(const QTabWidget* tabs, const char* title) {
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == Q(title)) return i;
  }
  return -1;
}

TEST_F(MainWindowViewTest, ListsSitOnTheirPages) {
  struct OnPage {
    const char* control;
    const char* tabs;
    const char* page;
  };
  // The tab controls are nested: 高级选择夹2 holds four of these lists and itself sits on a page of
  // 高级选择夹1.
  const OnPage placed[] = {
      {"超级列表框2", "高级选择夹2", "我的保险箱"},   {"超级列表框4", "高级选择夹2", "现市场"},
      {"超级列表框1", "高级选择夹2", "下市场"},       {"超级列表框6", "高级选择夹2", "市场购卡"},
      {"高级选择夹2", "高级选择夹1", "交保换箱"},     {"分组框5", "高级选择夹1", "功能开关"},
      {"超级列表框5", "高级选择夹3", "卡片分析"},
  };
  for (const OnPage& p : placed) {
    SCOPED_TRACE(p.control);
    auto* tabs = Find<QTabWidget>(window(), p.tabs);
    ASSERT_NE(tabs, nullptr);
    const int page = PageTitled(tabs, p.page);
    ASSERT_GE(page, 0);
    auto* widget = Find<QWidget>(window(), p.control);
    ASSERT_NE(widget, nullptr);
    // The page must be the direct parent; a list placed on the tab control itself would not change
    // with the tabs.
    EXPECT_EQ(widget->parentWidget(), tabs->widget(page));
  }
}

TEST_F(MainWindowViewTest, PageChildrenKeepTheirPlaceInTheTabControl) {
  view.Show();
  auto* tabs1 = Find<QTabWidget>(window(), "高级选择夹1");
  auto* tabs2 = Find<QTabWidget>(window(), "高级选择夹2");
  EXPECT_EQ(tabs1->tabPosition(), QTabWidget::West) << "its pages leave the left column free for the tabs";
  // The page is brought to the front and events are run first, so that its children have their
  // final geometry when measured.
  tabs1->setCurrentIndex(MainWindow::kBoxesPage);
  QCoreApplication::processEvents();
  EXPECT_EQ(testing::RectIn(Find<QWidget>(window(), "超级列表框2"), tabs2), QRect(5, 25, 300, 231));
  EXPECT_EQ(testing::RectIn(Find<QWidget>(window(), "分组框4"), tabs1), QRect(25, 8, 310, 200));
  // geometry() is relative to the direct parent, unlike the two rectangles above, which are
  // measured within a tab control.
  EXPECT_EQ(Find<QWidget>(window(), "超级列表框3")->geometry(), QRect(4, 13, 300, 184));
}

TEST_F(MainWindowViewTest, ControlsHaveTheirKinds) {
  EXPECT_NE(Find<QPlainTextEdit>(window(), "信息提示编辑框"), nullptr);
  EXPECT_NE(Find<QTreeView>(window(), "超级列表框_我的炼炉"), nullptr);
  // isHidden is used because the window is never shown here: isVisible would be false for every
  // child, while isHidden is true only for those hidden themselves.
  EXPECT_TRUE(Find<QWidget>(window(), "标签3")->isHidden());
  EXPECT_TRUE(Find<QWidget>(window(), "超级列表框5")->isHidden());
  EXPECT_TRUE(Find<QWidget>(window(), "按钮5")->isHidden());
  EXPECT_FALSE(Find<QWidget>(window(), "状态条1")->isHidden());
}

TEST_F(MainWindowViewTest, OnlyTheSelfRefreshTimerRunsFromTheStart) {
  // No events run in this test, so it reads the state the view gave the Qt timers when it was
  // built and does not wait for a tick.
  EXPECT_TRUE(view.TimerFor(model.info.selfRefreshTimer)->isActive());
  EXPECT_EQ(view.TimerFor(model.info.selfRefreshTimer)->interval(), 1000);
  EXPECT_FALSE(view.TimerFor(model.market.marketTimer)->isActive());
  EXPECT_FALSE(view.TimerFor(model.stove.stoveTimer)->isActive());
}

TEST_F(MainWindowViewTest, FeaturesNotYetAvailableHaveRedCaptions) {
  for (const char* name : {"选择框6", "选择框9"}) {
    EXPECT_EQ(Find<QCheckBox>(window(), name)->palette().color(QPalette::WindowText), QColor(Qt::red)) << name;
  }
  // 自动抽卡 (选择框1) works: it is shown like every other switch.
  for (const char* name : {"选择框1", "选择框2"}) {
    EXPECT_NE(Find<QCheckBox>(window(), name)->palette().color(QPalette::WindowText), QColor(Qt::red)) << name;
  }
}

TEST_F(MainWindowViewTest, TheMenuBarHoldsTheTopMenusAndChoosingAnItemReachesTheModel) {
  QMenuBar* bar = view.MenuBar();
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* action : bar->actions()) titles << action->text();
  // Comparing the whole list fixes the order of the menus as well as their titles.
  EXPECT_EQ(titles, (QStringList{Q("菜单(C)"), Q("其他功能"), Q("帮助(H)")}));

  std::vector<std::string> chosen;
  model.menus.trayMenu.chosen.Connect([&](const std::string& item) { chosen.push_back(item); });
  QMenu* tray = view.MenuFor(model.menus.trayMenu);
  // QMenu counts separators as actions, so the six include the one at index 3, the fourth entry.
  ASSERT_EQ(tray->actions().size(), 6);
  EXPECT_TRUE(tray->actions()[3]->isSeparator());
  Find<QAction>(tray, "退出")->trigger();
  EXPECT_EQ(chosen, std::vector<std::string>{"退出"});
}

TEST_F(MainWindowViewTest, ContextMenusPopUpAndReachTheirOwnModel) {
  QMenu* shown = nullptr;
  // The runner keeps the menu that would have popped up, so it can be compared with the submenu
  // below.
  view.Menus().SetPopupRunner([&](QMenu& menu) { shown = &menu; });
  model.stove.refineMenu.Popup();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->objectName(), Q("炼卡"));

  QMenu* stove = view.MenuFor(model.stove.stoveMenu);
  EXPECT_EQ(stove->actions().front()->menu(), shown) << "the submenu and the menu popped up alone are one";
  std::string chosen;
  // Connected to the refine menu and not to the stove menu that contains it: a choice has to
  // arrive at the menu that owns the item.
  model.stove.refineMenu.chosen.Connect([&](const std::string& item) { chosen = item; });
  Find<QAction>(shown, "自炼")->trigger();
  EXPECT_EQ(chosen, "自炼");
}

TEST_F(MainWindowViewTest, TheTogglePanelWidthsReachTheWidget) {
  view.Show();
  // Starts from a known narrow width, so that the toggle below can only widen.
  model.Resize(MainWindow::kNarrowWidth, 550);
  // Waits for the width instead of reading it at once, as a shown window may take its new size
  // only after events have run.
  EXPECT_TRUE(testing::RunEventsUntil(
      [&] { return window()->width() == MainWindow::kNarrowWidth - WindowView::kFrameWidth; }));
  model.TogglePanel();
  EXPECT_TRUE(testing::RunEventsUntil(
      [&] { return window()->width() == MainWindow::kWideWidth - WindowView::kFrameWidth; }));
  EXPECT_EQ(Find<QWidget>(window(), "按钮2")->x(), 797);
}

}  // namespace
}  // namespace tallowby::ui::qt
