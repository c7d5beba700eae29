// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as built: every control's widget, with its name, kind, parent, place, size,
// caption and visibility; the pages of the tab controls, the columns of the lists, the timers and
// the menus. The expected tables are written out here, one per table of the window's design, and
// both the model and the widget the user sees are held against them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <span>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "ui/main_window.h"
#include "ui/qt/list_view_widget.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Q;

// What the user sees, not a Qt class for each entry: Label and StatusBar are both plain QLabels
// that IsKind tells apart by their frame.
enum class Kind { Tabs, Button, Label, Group, StatusBar, List, Combo, Edit, MultiEdit, Picture, Check };

// One control of the design. `parent` is a control's name, or null for the window's client area;
// when the parent is a tab control, `page` names the page. Places are relative to the parent: a
// group box's client corner, or the whole tab control (its tab bar included) for a page's
// controls. `caption` null: not a fixed caption (an operation writes it).
struct Designed {
  const char* name;
  Kind kind;
  const char* parent;
  const char* page;
  QRect rect;
  // The default is an expectation, not a gap: the widget must show an empty caption. Only null
  // skips the comparison.
  const char* caption = "";
  bool hidden = false;
};

// All three are null and differ only in the field they are meant for. Check compares the fields
// with them as pointers, so they must stay null; an empty string would not match.
constexpr const char* kWindow = nullptr;
constexpr const char* kNoPage = nullptr;
constexpr const char* kWritten = nullptr;

// The two tab controls stand side by side with the button between them: the left one ends at 344,
// the button covers 347 to 353, and the right one starts at 355. The last label is hidden and its
// text is not compared.
const Designed kTopLevel[] = {
    {"高级选择夹1", Kind::Tabs, kWindow, kNoPage, {0, 0, 344, 480}},
    {"按钮2", Kind::Button, kWindow, kNoPage, {347, 190, 6, 112}},
    {"高级选择夹3", Kind::Tabs, kWindow, kNoPage, {355, 0, 440, 480}},
    {"状态条1", Kind::StatusBar, kWindow, kNoPage, {0, 476, 804, 20}},
    {"标签3", Kind::Label, kWindow, kNoPage, {88, 496, 272, 112}, kWritten, true},
};

// The groups are placed in the tab control, and their contents in the group. 图片框1 at (8, 14) in
// 分组框1 at (25, 4) is therefore at (33, 18) in the tab control. 我的信息保险箱 ends at 199 + 39 = 238,
// just before the button at 239, so widening it further would make the two overlap.
const Designed kInfoPage[] = {
    {"分组框1", Kind::Group, "高级选择夹1", "我的信息", {25, 4, 310, 100}, "我的信息"},
    {"图片框1", Kind::Picture, "分组框1", kNoPage, {8, 14, 50, 80}, kWritten},
    {"标签2", Kind::Label, "分组框1", kNoPage, {68, 24, 32, 18}, "用户："},
    {"我的信息名称", Kind::Label, "分组框1", kNoPage, {106, 24, 141, 18}},
    {"标签1", Kind::Label, "分组框1", kNoPage, {249, 24, 30, 18}, "等级："},
    {"我的信息等级", Kind::Label, "分组框1", kNoPage, {286, 24, 15, 18}},
    {"标签5", Kind::Label, "分组框1", kNoPage, {68, 48, 32, 18}, "金币："},
    {"我的信息金币", Kind::Label, "分组框1", kNoPage, {105, 48, 54, 18}},
    {"标签4", Kind::Label, "分组框1", kNoPage, {161, 49, 32, 18}, "经验："},
    {"我的信息经验", Kind::Label, "分组框1", kNoPage, {197, 48, 90, 18}},
    {"标签6", Kind::Label, "分组框1", kNoPage, {68, 72, 48, 18}, "换卡箱："},
    {"我的信息换卡箱", Kind::Label, "分组框1", kNoPage, {116, 72, 34, 18}},
    {"标签7", Kind::Label, "分组框1", kNoPage, {150, 72, 42, 18}, "保险箱："},
    {"我的信息保险箱", Kind::Label, "分组框1", kNoPage, {199, 72, 39, 18}},  // widened to the button
    {"抽卡次数按钮", Kind::Button, "分组框1", kNoPage, {239, 69, 64, 24}, "抽卡数："},
    {"分组框2", Kind::Group, "高级选择夹1", "我的信息", {25, 108, 310, 252}, "我的卡片信息"},
    {"信息提示编辑框", Kind::MultiEdit, "分组框2", kNoPage, {7, 20, 296, 224}},
    {"分组框3", Kind::Group, "高级选择夹1", "我的信息", {25, 367, 310, 100}, "广告招租"},
};

// 高级选择夹2 is itself a control on a page of 高级选择夹1. Its own pages are in the next table, with places
// relative to the inner tab control.
const Designed kBoxesPage[] = {
    {"分组框4", Kind::Group, "高级选择夹1", "交保换箱", {25, 8, 310, 200}, "我的交换箱"},
    {"超级列表框3", Kind::List, "分组框4", kNoPage, {4, 13, 300, 184}},
    {"高级选择夹2", Kind::Tabs, "高级选择夹1", "交保换箱", {24, 208, 312, 264}},
};

// Controls on different pages may share the same place, as the lists of 现市场 and 下市场 do. On both
// pages the list ends at 25 + 215 = 240 and the countdown label starts below it at 242.
const Designed kTabs2Pages[] = {
    {"超级列表框2", Kind::List, "高级选择夹2", "我的保险箱", {5, 25, 300, 231}},
    {"超级列表框4", Kind::List, "高级选择夹2", "现市场", {5, 25, 299, 215}},
    {"交卡区时间倒计时", Kind::Label, "高级选择夹2", "现市场", {56, 242, 208, 20}, "距离下次卡片更新还有"},
    {"超级列表框1", Kind::List, "高级选择夹2", "下市场", {5, 25, 299, 215}},
    {"交卡区时间倒计时1", Kind::Label, "高级选择夹2", "下市场", {57, 242, 208, 20}, "距离下次卡片更新还有"},
    {"按钮1", Kind::Button, "高级选择夹2", "小号管理", {7, 29, 73, 24}, "刷新小号"},
    {"组合框1", Kind::Combo, "高级选择夹2", "小号管理", {96, 32, 100, 20}},
    {"组合框2", Kind::Combo, "高级选择夹2", "小号管理", {200, 32, 100, 20}},
    {"超级列表框7", Kind::List, "高级选择夹2", "小号管理", {5, 57, 300, 191}},
    {"标签9", Kind::Label, "高级选择夹2", "市场购卡", {18, 32, 94, 24}, "选择所属套装："},
    {"组合框3", Kind::Combo, "高级选择夹2", "市场购卡", {123, 35, 133, 20}},
    {"超级列表框6", Kind::List, "高级选择夹2", "市场购卡", {5, 64, 300, 160}},
};

// Groups nest here, and each level counts from its own parent. 自顺编辑框 is at (3, 16) in 分组框12, which
// is at (4, 205) in 分组框7, which is at (24, 152) in the tab control: (31, 373) altogether.
const Designed kStovePage[] = {
    {"分组框6", Kind::Group, "高级选择夹1", "炼卡炉", {25, 7, 310, 137}, "我的炼炉"},
    {"超级列表框_我的炼炉", Kind::List, "分组框6", kNoPage, {4, 16, 299, 115}},
    {"分组框7", Kind::Group, "高级选择夹1", "炼卡炉", {24, 152, 310, 312}, "选择所要炼的卡片"},
    {"标签11", Kind::Label, "分组框7", kNoPage, {15, 16, 152, 24}, "选择所需要炼制的卡片套装"},
    {"组合框4", Kind::Combo, "分组框7", kNoPage, {170, 17, 126, 20}},
    {"超级列表框_我的炼炉1", Kind::List, "分组框7", kNoPage, {4, 48, 299, 152}},
    {"分组框12", Kind::Group, "分组框7", kNoPage, {4, 205, 125, 104}, "炼卡（自顺）"},
    {"自顺编辑框", Kind::MultiEdit, "分组框12", kNoPage, {3, 16, 120, 85}},
    {"分组框13", Kind::Group, "分组框7", kNoPage, {132, 205, 125, 104}, "炼卡（偷顺）"},
    {"偷顺编辑框", Kind::MultiEdit, "分组框13", kNoPage, {3, 16, 120, 85}},
    {"按钮7", Kind::Button, "分组框7", kNoPage, {264, 216, 40, 88}, "生成"},
};

// The check boxes are held to their place and caption, not to whether they are ticked. 编辑框1 is a
// single-line edit and 编辑框2 a multi-line one, which IsKind tells apart by widget class.
const Designed kSwitchPage[] = {
    {"分组框5", Kind::Group, "高级选择夹1", "功能开关", {25, 8, 310, 240}, "功能开关"},
    {"选择框1", Kind::Check, "分组框5", kNoPage, {7, 16, 80, 24}, "自动抽卡"},
    {"选择框2", Kind::Check, "分组框5", kNoPage, {8, 46, 80, 24}, "自动取卡"},
    {"选择框8", Kind::Check, "分组框5", kNoPage, {103, 48, 80, 24}, "指定换卡号"},
    {"选择框3", Kind::Check, "分组框5", kNoPage, {8, 76, 80, 24}, "自动偷炉"},
    {"选择框4", Kind::Check, "分组框5", kNoPage, {8, 106, 80, 24}, "自动炼卡"},
    {"选择框7", Kind::Check, "分组框5", kNoPage, {104, 104, 80, 24}, "自动购卡"},
    {"选择框5", Kind::Check, "分组框5", kNoPage, {8, 136, 80, 24}, "指定偷炉号"},
    {"编辑框1", Kind::Edit, "分组框5", kNoPage, {96, 137, 96, 20}},
    {"选择框6", Kind::Check, "分组框5", kNoPage, {8, 166, 80, 24}, "随机偷炉号"},
    {"选择框9", Kind::Check, "分组框5", kNoPage, {8, 200, 111, 24}, "自动取每天奖励"},
    {"编辑框2", Kind::MultiEdit, "分组框5", kNoPage, {191, 16, 104, 88}},
    {"按钮3", Kind::Button, "高级选择夹1", "功能开关", {72, 264, 64, 24}, "清空"},
    {"按钮4", Kind::Button, "高级选择夹1", "功能开关", {200, 264, 64, 24}, "保存"},
    {"分组框8", Kind::Group, "高级选择夹1", "功能开关", {25, 296, 310, 168}, "广告招租"},
    {"标签8", Kind::Label, "分组框8", kNoPage, {79, 32, 176, 24}, "以上红色字表示的未开放功能"},
};

// Both controls are hidden in their own right, even when their page is the current one.
const Designed kTabs3Pages[] = {
    {"按钮5", Kind::Button, "高级选择夹3", "卡片分析", {340, 184, 80, 32}, "", true},
    {"超级列表框5", Kind::List, "高级选择夹3", "卡片分析", {8, 56, 300, 312}, "", true},
};

// The position of a title in `pages` is the page index that the model and the widget use, so the
// order matters.
struct TabPages {
  const char* tabs;
  std::vector<const char*> pages;
};

const TabPages kTabPages[] = {
    {"高级选择夹1", {"我的信息", "交保换箱", "炼卡炉", "功能开关"}},
    {"高级选择夹2", {"我的保险箱", "现市场", "下市场", "小号管理", "市场购卡"}},
    {"高级选择夹3", {"卡片分析", "排名榜", "论坛信息"}},
};

// Width 0 means that the column exists and holds values but is not shown.
struct Column {
  const char* title;
  int width;
};

struct ListColumns {
  const char* list;
  std::vector<Column> columns;
};

// Titles are compared exactly, so "卡片ID" and "卡片id" are different titles. Zero-width columns have
// to be listed too, because they count towards the column total and shift the index of those after
// them.
const ListColumns kListColumns[] = {
    {"超级列表框3", {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"卡片ID", 0}, {"套装ID", 0}}},
    {"超级列表框2", {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"卡片id", 0}, {"套装ID", 0}}},
    {"超级列表框4", {{"序", 25}, {"卡片名", 100}, {"金币", 40}, {"所属套装", 100}, {"id", 0}, {"套装ID", 0}}},
    {"超级列表框1", {{"序", 25}, {"卡片名", 100}, {"金币", 40}, {"所属套装", 100}, {"id", 0}, {"套装ID", 0}}},
    {"超级列表框6", {{"序", 25}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"id", 0}, {"theme_id", 0}}},
    {"超级列表框7", {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 85}, {"好友QQ", 85}, {"限制", 50}}},
    {"超级列表框_我的炼炉",
     {{"序", 25}, {"炉", 0}, {"卡片名称", 100}, {"所属套装", 80}, {"剩余时间", 75}, {"ID", 0}, {"所属套装ID", 0},
      {"time", 0}, {"opuin", 0}, {"type", 0}, {"quka", 0}, {"分类", 0}}},
    {"超级列表框_我的炼炉1",
     {{"序", 0}, {"卡片名称", 95}, {"币", 30}, {"所需卡片", 220}, {"时分", 45}, {"ID", 0}, {"所需卡片ID", 0},
      {"喀喀喀", 0}}},
    {"超级列表框5", {{"序", 25}, {"卡片名", 100}, {"卡片ID", 50}, {"套装ID", 50}, {"tt", 50}}},
};

// A timer: its interval in the design (0 = off) and where the design puts it.
struct DesignedTimer {
  const char* name;
  int interval;
  const char* parent;
  // The page index within a parent that is a tab control, or -1 for another kind of parent. 市场时钟
  // has 1, which is 现市场 in 高级选择夹2.
  int page;
};

// Only the first timer runs in the window as built; the other two must exist but be stopped.
const DesignedTimer kTimers[] = {
    {"自我刷新时钟", 1000, "分组框1", -1},
    {"炼炉时钟", 0, "分组框6", -1},
    {"市场时钟", 0, "高级选择夹2", 1},
};

// Menus, each as its entries in order: an item's name, "—" for a separator, ">" and a name for a
// submenu.
struct MenuEntries {
  const char* menu;
  std::vector<const char*> entries;
};

// A submenu appears twice: as a ">" entry in its parent's row, which fixes its position, and in a
// row of its own, which fixes its contents. 炼卡 is two levels down, under 炼炉箱 in 右键功能. 选择炼卡 must
// exist but have no entries.
const MenuEntries kMenus[] = {
    {"菜单(C)", {"显示", "隐藏", "设置", "—", "重新登录", "退出"}},
    {"其他功能", {"更新数据", "升级保险箱", "升级交换箱"}},
    {"帮助(H)", {"打开官方网站", "版本", "联系方式"}},
    {"右键功能", {">换卡箱", ">保险箱", ">好友", ">市场", ">卡片购买", ">炼炉箱", ">选择炼卡"}},
    {"换卡箱", {"放入保险箱", "抽卡", "—", "卖掉卡片(单)", "卖掉卡片(全)", "—", "刷新换卡箱"}},
    {"保险箱", {"放入换卡箱", "—", "刷新保险箱"}},
    {"好友", {"好友交换卡片"}},
    {"市场", {"交换卡片"}},
    {"卡片购买", {"购买卡片", "预约换卡(未开放)"}},
    {"炼炉箱", {">炼卡", "取卡", "取消", "—", "刷新炼炉箱"}},
    {"炼卡",
     {"自炼", "偷炉", "打开网页窗口", "—", "加入炼卡(自)", "加入偷炉(自)", "—", "按照自练顺炼", "按照偷练顺炼"}},
    {"选择炼卡", {}},
};

// Each pointer result turns into true when the cast succeeds, so subclasses of the Qt class are
// accepted as well.
bool IsKind(const QWidget* widget, Kind kind) {
  const auto* label = qobject_cast<const QLabel*>(widget);
  // Found first so that a picture is never taken for a label or a status bar, whatever its frame.
  const bool picture = qobject_cast<const PictureWidget*>(widget) != nullptr;
  switch (kind) {
    case Kind::Tabs:
      return qobject_cast<const QTabWidget*>(widget);
    case Kind::Button:
      return qobject_cast<const QPushButton*>(widget);
    case Kind::Check:
      // The check box class is tested by its name in the meta-object, so a push button, which is
      // also a QAbstractButton, does not pass.
      return qobject_cast<const QAbstractButton*>(widget) && widget->inherits("QCheckBox");
    case Kind::Group:
      return qobject_cast<const QGroupBox*>(widget);
    case Kind::Label:
      // A label has no frame; a QLabel with a frame counts as a status bar in the next case.
      return label && !picture && label->frameShape() == QFrame::NoFrame;
    case Kind::StatusBar:
      return label && !picture && label->frameShape() != QFrame::NoFrame;
    case Kind::Picture:
      return picture;
    case Kind::List:
      return qobject_cast<const ListViewWidget*>(widget);
    case Kind::Combo:
      return qobject_cast<const QComboBox*>(widget);
    case Kind::Edit:
      return qobject_cast<const QLineEdit*>(widget);
    case Kind::MultiEdit: {
      const auto* edit = qobject_cast<const QPlainTextEdit*>(widget);
      // A plain text edit whose vertical scroll bar is always off does not count as multi-line.
      return edit && edit->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
  }
  return false;
}

// Lists, tab controls, combo boxes and edits have no caption here. They give a null QString, which
// compares equal to the empty caption that the tables have by default.
QString CaptionOf(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return {};
}

// Finds the page by its title, so a page in the wrong position shows up as a wrong index. Gives -1
// when no title matches, which callers must rule out before using it.
int PageTitled(const QTabWidget* tabs, const char* title) {
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == Q(title)) return i;
  }
  return -1;
}

// Timers are found here as well as visible controls, since the model lists both. Gives null when
// the name is unknown.
const Control* ModelControl(const Window& window, const char* name) {
  for (const Control* control : window.Controls()) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

class MainWindowLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Geometry is read from the widgets later, so the window is shown and pending layout events
    // are run first.
    view.Show();
    QCoreApplication::processEvents();
  }

  // Holds one table against the model and the widgets.
  void Check(std::span<const Designed> table);

  MainWindow model;
  WindowView view{model};
  QWidget* window() const { return view.Widget(); }
};

// A failed ASSERT leaves this function, so the remaining rows of that table are not checked,
// though the caller goes on to its next table. A failed EXPECT carries on with the same row. The
// trace adds the control's name to each failure.
void MainWindowLayout::Check(std::span<const Designed> table) {
  for (const Designed& d : table) {
    SCOPED_TRACE(d.name);
    const Control* control = ModelControl(model, d.name);
    ASSERT_NE(control, nullptr) << "no such control in the model";
    EXPECT_EQ(control->Geometry(), (Rect{d.rect.x(), d.rect.y(), d.rect.width(), d.rect.height()}));
    // This is the control's own flag, so a control on a page that is not current still counts as
    // visible.
    EXPECT_EQ(control->Visible(), !d.hidden);
    if (d.parent == kWindow) {
      EXPECT_EQ(control->Parent(), nullptr);
    } else {
      // Stops before the parent's name is read from a null pointer.
      ASSERT_NE(control->Parent(), nullptr);
      EXPECT_EQ(control->Parent()->Name(), d.parent);
    }

    auto* widget = Find<QWidget>(window(), d.name);
    ASSERT_NE(widget, nullptr) << "no widget with this objectName";
    EXPECT_TRUE(IsKind(widget, d.kind)) << "shown as a " << widget->metaObject()->className();
    // isHidden() is true only when the widget itself was hidden. isVisible() would also be false
    // for controls on a page that is not current, and those would then fail.
    EXPECT_EQ(widget->isHidden(), d.hidden);
    // A null caption means the text is set while the program runs, so there is nothing fixed to
    // compare.
    if (d.caption != kWritten) {
      EXPECT_EQ(CaptionOf(widget), Q(d.caption));
    }

    if (d.parent == kWindow) {
      // The client area is the direct parent, so geometry() is already in the coordinates of the
      // table.
      EXPECT_EQ(widget->parentWidget(), static_cast<WindowWidget*>(window())->ClientArea());
      EXPECT_EQ(widget->geometry(), d.rect);
    } else if (d.page != kNoPage) {
      auto* tabs = Find<QTabWidget>(window(), d.parent);
      ASSERT_NE(tabs, nullptr);
      const int page = PageTitled(tabs, d.page);
      ASSERT_GE(page, 0) << d.page;
      // The index in the model must match the one found by title in the widget: 炼卡炉 is page 2 of
      // 高级选择夹1 in both.
      EXPECT_EQ(control->Page(), page);
      EXPECT_EQ(widget->parentWidget(), tabs->widget(page)) << "on page " << d.page;
      // Whichever page is current, and wherever Qt puts the page area beside the tab bar, the
      // control keeps its designed place in the tab control.
      EXPECT_EQ(testing::RectIn(widget, tabs), d.rect);
    } else {
      // The group box is the direct parent, so no mapping is needed as it is for a page's
      // controls.
      EXPECT_EQ(widget->parentWidget(), Find<QWidget>(window(), d.parent));
      EXPECT_EQ(widget->geometry(), d.rect);
    }
  }
}

TEST_F(MainWindowLayout, TheWindowHasItsDesignedPlaceAndSize) {
  EXPECT_EQ(window()->objectName(), "MainWindow");
  EXPECT_EQ(model.Geometry(), (Rect{50, 50, 810, 581}));
  // The model's size includes the window frame, while QWidget::size() does not, so the frame's
  // share is taken off both sides of the comparison's expected value.
  EXPECT_EQ(window()->size(), QSize(810 - WindowView::kFrameWidth, 581 - WindowView::kFrameHeight));
}

TEST_F(MainWindowLayout, EveryControlIsWhereTheDesignPutsIt) {
  struct Table {
    const char* title;
    // A span only points at the table, which lives as long as the program, and lets tables of
    // different lengths share one array.
    std::span<const Designed> rows;
  };
  const Table tables[] = {
      {"top level", kTopLevel}, {"我的信息", kInfoPage},   {"交保换箱", kBoxesPage},     {"高级选择夹2", kTabs2Pages},
      {"炼卡炉", kStovePage},   {"功能开关", kSwitchPage}, {"高级选择夹3", kTabs3Pages},
  };
  // Every page of every tab control in turn, so that both the current and the hidden pages count.
  for (const int page : {0, 1, 2, 3}) {
    // The same tables run once per page, so the trace says which page was current when a check
    // failed.
    SCOPED_TRACE("page " + std::to_string(page) + " current");
    for (const TabPages& t : kTabPages) {
      auto* tabs = Find<QTabWidget>(window(), t.tabs);
      // Tab controls differ in their number of pages, so the index is limited to the last one.
      // 高级选择夹3 has three, and for page 3 it gets min(3, 2) = 2.
      tabs->setCurrentIndex(std::min(page, tabs->count() - 1));
    }
    // Switching pages can post layout work, which has to be done before positions are read.
    QCoreApplication::processEvents();
    for (const Table& table : tables) {
      SCOPED_TRACE(table.title);
      Check(table.rows);
    }
  }
}

// The numbers of the 我的信息 group are read at a glance: their widest usual values show whole in
// the font the window really uses, not cut off at the right edge of their label.
TEST_F(MainWindowLayout, TheProfileNumbersFitTheirLabels) {
  // Each text stands for the widest usual value of its label. A wider font or a narrower label
  // makes the test fail even when the designed rectangles still match.
  const struct {
    const char* label;
    const char* widest;
  } numbers[] = {
      {"我的信息换卡箱", "10/10"},
      {"我的信息保险箱", "20/20"},
      {"我的信息金币", "999999"},
      {"我的信息等级", "9"},
  };
  for (const auto& n : numbers) {
    auto* label = Find<QLabel>(window(), n.label);
    ASSERT_NE(label, nullptr) << n.label;
    // Only the widget's text changes; the model keeps its own.
    label->setText(QString::fromLatin1(n.widest));
    // QRect::right() is the last pixel inside the rectangle, so the text needs right() + 1 pixels
    // from the label's left edge. With a contents width of 34, right() may be 33 at most.
    const QRect ink = label->fontMetrics().boundingRect(label->text());
    EXPECT_LE(ink.right() + 1, label->contentsRect().width()) << n.label << " cuts off " << n.widest;
  }
}

TEST_F(MainWindowLayout, TabControlsHaveTheirPagesInOrder) {
  for (const TabPages& t : kTabPages) {
    SCOPED_TRACE(t.tabs);
    auto* tabs = Find<QTabWidget>(window(), t.tabs);
    ASSERT_NE(tabs, nullptr);
    // Comparing the whole list of titles catches a missing, extra or misplaced page in one check.
    QStringList shown;
    for (int i = 0; i < tabs->count(); ++i) shown << tabs->tabText(i);
    QStringList expected;
    for (const char* page : t.pages) expected << Q(page);
    EXPECT_EQ(shown, expected);
    const auto* control = static_cast<const TabControl*>(ModelControl(model, t.tabs));
    ASSERT_NE(control, nullptr);
    // The model is held to the page count; the titles are compared on the widget.
    EXPECT_EQ(control->PageCount(), static_cast<int>(t.pages.size()));
  }
}

TEST_F(MainWindowLayout, ListsHaveTheirColumnsInOrderAndHideTheZeroWidthOnes) {
  for (const ListColumns& l : kListColumns) {
    SCOPED_TRACE(l.list);
    auto* list = Find<ListViewWidget>(window(), l.list);
    ASSERT_NE(list, nullptr);
    const auto* control = static_cast<const ListView*>(ModelControl(model, l.list));
    // The counts must match before the loop, because it indexes the model's columns by the
    // positions in the table.
    ASSERT_EQ(list->model()->columnCount(), static_cast<int>(l.columns.size()));
    ASSERT_EQ(control->ColumnCount(), static_cast<int>(l.columns.size()));
    for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
      const Column& expected = l.columns[static_cast<std::size_t>(c)];
      SCOPED_TRACE(expected.title);
      // The model keeps its titles in the GB encoding and the Qt header has them as Unicode, so
      // the same UTF-8 title is converted differently for the two comparisons.
      EXPECT_EQ(control->Columns()[static_cast<std::size_t>(c)].title, text::Gb(expected.title));
      EXPECT_EQ(control->Columns()[static_cast<std::size_t>(c)].width, expected.width);
      EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), Q(expected.title));
      EXPECT_EQ(list->isColumnHidden(c), expected.width == 0);
      // A zero-width column is covered by the hidden check above, so the width is compared for
      // shown columns alone.
      if (expected.width > 0) {
        EXPECT_EQ(list->columnWidth(c), expected.width);
      }
    }
  }
}

TEST_F(MainWindowLayout, TimersHaveTheirDesignedIntervalsAndOwners) {
  for (const DesignedTimer& t : kTimers) {
    SCOPED_TRACE(t.name);
    // The cast gives null both for an unknown name and for a control that is not a timer, so the
    // next line covers both cases.
    const auto* timer = dynamic_cast<const Timer*>(ModelControl(model, t.name));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), t.interval);
    ASSERT_NE(timer->Parent(), nullptr);
    EXPECT_EQ(timer->Parent()->Name(), t.parent);
    EXPECT_EQ(timer->Page(), t.page);
    // A timer has no widget to find by name, so its QTimer is asked for from the view.
    QTimer* shown = view.TimerFor(*timer);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), Q(t.name));
    // Interval 0 must leave the QTimer stopped. A started QTimer with interval 0 would fire on
    // every pass of the event loop.
    EXPECT_EQ(shown->isActive(), t.interval > 0);
    if (t.interval > 0) {
      EXPECT_EQ(shown->interval(), t.interval);
    }
  }
}

// Writes a menu in the notation of kMenus. Submenus are named but not entered, since each has a
// row of its own. EXPECT can be used here because it does not return; ASSERT would need a function
// that returns void.
QStringList EntriesOf(const QMenu* menu) {
  QStringList entries;
  for (const QAction* action : menu->actions()) {
    // Separators come first because they have neither a submenu nor a name to compare.
    if (action->isSeparator()) {
      entries << Q("—");
    } else if (action->menu()) {
      // The table gives one name per entry, so the shown text and the objectName must agree for it
      // to stand for both.
      EXPECT_EQ(action->text(), action->menu()->objectName());
      entries << ">" + action->menu()->objectName();
    } else {
      EXPECT_EQ(action->text(), action->objectName());
      entries << action->objectName();
    }
  }
  return entries;
}

TEST_F(MainWindowLayout, MenusHaveTheirItemsAndSeparatorsInOrder) {
  QStringList bar;
  // The bar is read from its actions because a top-level menu left out of it, such as 右键功能, must
  // still exist for the context menus.
  for (const QAction* action : view.MenuBar()->actions()) bar << action->text();
  EXPECT_EQ(bar, (QStringList{Q("菜单(C)"), Q("其他功能"), Q("帮助(H)")}))
      << "右键功能 only holds the lists' context menus";
  for (const MenuEntries& m : kMenus) {
    SCOPED_TRACE(m.menu);
    // The search goes through the window's descendants at every depth, so submenus and context
    // menus must belong to the window's object tree too.
    const auto* menu = Find<QMenu>(window(), m.menu);
    ASSERT_NE(menu, nullptr);
    QStringList expected;
    for (const char* entry : m.entries) expected << Q(entry);
    EXPECT_EQ(EntriesOf(menu), expected);
  }
}

}  // namespace
}  // namespace tallowby::ui::qt
