// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The top-level widget of a window view: an optional menu bar over a client area where the
// controls sit at their designed positions. Close requests, moves and resizes go to the owner's
// callbacks.

#include <QWidget>
#include <functional>

class QMenuBar;

namespace tallowby::ui::qt {

class WindowWidget : public QWidget {
  Q_OBJECT
 public:
  explicit WindowWidget(QWidget* parent = nullptr);

  QWidget* ClientArea() const { return client_; }
  // Creates the menu bar on first use.
  QMenuBar* MenuBar();
  QMenuBar* ExistingMenuBar() const { return menuBar_; }

  // Answers whether the close goes ahead.
  std::function<bool()> onCloseRequested;
  std::function<void()> onGeometryChanged;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_;
  QMenuBar* menuBar_ = nullptr;
};

}  // namespace tallowby::ui::qt
