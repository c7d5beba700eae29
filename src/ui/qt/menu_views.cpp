// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/menu_views.h"

#include <QCursor>
#include <QMenu>

#include "ui/qt/qt_text.h"

namespace tallowby::ui::qt {

// Builds a QMenu tree from a menu model on demand and remembers it by the model's address, so a
// later request returns the same widget. Signals run both ways: a triggered action reaches the
// model through Choose, and a model's popup request reaches its QMenu through Popup. Detach, which
// the destructor also runs, cuts both paths.
MenuViews::MenuViews(QWidget* owner, QObject* parent) : QObject(parent), owner_(owner) {}

MenuViews::~MenuViews() { Detach(); }

QMenu* MenuViews::ViewFor(ui::Menu& menu) {
  if (QMenu* existing = Find(menu)) return existing;
  return Build(menu);
}

QMenu* MenuViews::Find(const ui::Menu& menu) const {
  const auto it = menus_.find(&menu);
  // An entry outlives a QMenu deleted with the owner; its QPointer then reads null.
  return it == menus_.end() ? nullptr : it->second.data();
}

void MenuViews::Detach() {
  if (!attached_) return;
  attached_ = false;
  auto disconnects = std::move(disconnects_);
  disconnects_.clear();
  for (const auto& disconnect : disconnects) disconnect();
}

MenuViews::PopupRunner MenuViews::SetPopupRunner(PopupRunner runner) {
  return std::exchange(popupRunner_, std::move(runner));
}

QMenu* MenuViews::Build(ui::Menu& menu) {
  const QString name = QString::fromStdString(menu.Name());
  auto* view = new QMenu(MnemonicSafe(name), owner_.data());
  view->setObjectName(name);
  // Registered before the items are walked, so a submenu leading back here would find this menu
  // instead of recursing.
  menus_[&menu] = view;
  for (const ui::Menu::Item& item : menu.Items()) {
    if (item.separator) {
      view->addSeparator();
    } else if (item.submenu) {
      view->addMenu(ViewFor(*item.submenu));
    } else {
      QAction* action = view->addAction(MnemonicSafe(QString::fromStdString(item.name)));
      action->setObjectName(QString::fromStdString(item.name));
      connect(action, &QAction::triggered, this, [this, model = &menu, itemName = item.name] { Choose(model, itemName); });
    }
  }
  disconnects_.push_back([connection = menu.popupRequested.Connect([this, model = &menu] { Popup(model); })]() mutable {
    connection.Disconnect();
  });
  return view;
}

void MenuViews::Choose(ui::Menu* menu, const std::string& itemName) {
  // The Qt actions stay connected after Detach; this flag is what stops a late click.
  if (attached_) menu->Choose(itemName);
}

void MenuViews::Popup(const ui::Menu* menu) {
  const QPointer<QMenu> view = Find(*menu);
  if (!view) return;
  if (popupRunner_) {
    popupRunner_(*view);
  } else {
    view->exec(QCursor::pos());
  }
}

}  // namespace tallowby::ui::qt
