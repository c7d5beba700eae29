// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/main_window_style.h"

#include <QPalette>
#include <QTabWidget>
#include <QWidget>

#include "ui/main_window.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {

void StyleMainWindow(ui::Window& model, WindowView& view) {
  auto& main = static_cast<ui::MainWindow&>(model);
  // 右键功能 is not in the bar: its entries act on a list's selection and are popped up there.
  view.AddMenuBar(main.menus.Bar());
  view.MenuFor(main.menus.contextMenus);
  // The pages of 高级选择夹1 leave a 25-pixel column free at the left for their tabs.
  if (auto* tabs = qobject_cast<QTabWidget*>(view.WidgetFor(main.tabs1))) tabs->setTabPosition(QTabWidget::West);
  const ui::SwitchesPage& switches = main.switches;
  for (const ui::CheckBox* box : {&switches.randomStealBox, &switches.dailyRewardBox}) {
    if (QWidget* widget = view.WidgetFor(*box)) {
      QPalette palette = widget->palette();
      palette.setColor(QPalette::WindowText, Qt::red);
      widget->setPalette(palette);
    }
  }
}

}  // namespace tallowby::ui::qt
