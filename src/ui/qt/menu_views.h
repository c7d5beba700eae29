// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt menus for ui::Menu models: one QMenu per model, built with its items and submenus on first
// use. Choosing an entry calls the model's Choose(name); the model's Popup() runs the QMenu at the
// pointer.

#include <QObject>
#include <QPointer>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/controls.h"

class QMenu;
class QWidget;

namespace tallowby::ui::qt {

class MenuViews : public QObject {
  Q_OBJECT
 public:
  // The QMenus are children of `owner` and go with it.
  explicit MenuViews(QWidget* owner, QObject* parent = nullptr);
  ~MenuViews() override;

  // The QMenu of `menu`, created (with its submenus) on first use.
  QMenu* ViewFor(ui::Menu& menu);
  QMenu* Find(const ui::Menu& menu) const;

  // Stops listening to the models; the menus no longer reach them.
  void Detach();

  // How a popup request runs the menu; by default QMenu::exec at the pointer. Returns the previous.
  using PopupRunner = std::function<void(QMenu&)>;
  PopupRunner SetPopupRunner(PopupRunner runner);

 private:
  QMenu* Build(ui::Menu& menu);
  void Choose(ui::Menu* menu, const std::string& itemName);
  void Popup(const ui::Menu* menu);

  QPointer<QWidget> owner_;
  std::unordered_map<const ui::Menu*, QPointer<QMenu>> menus_;
  std::vector<std::function<void()>> disconnects_;
  PopupRunner popupRunner_;
  bool attached_ = true;
};

}  // namespace tallowby::ui::qt
