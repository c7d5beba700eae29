// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt view of a window model: a top-level widget with one child widget per control, placed at
// the designed positions, following the models and forwarding the user's gestures to them.
//
// Geometry: the model gives the window's outer rectangle as designed, frame included. The window
// manager draws its own frame outside the widget, so the widget is the designed size less the
// frame of the design platform (3-pixel borders and a 22-pixel caption); a menu bar, as in the
// design, takes its height from the client area. The user's moves and resizes go back into the
// model in the same terms.
//
// Life: the view lives until it is destroyed or its model closes (Window::Close raises
// aboutToBeDestroyed); from then on it no longer touches the model, and its widget is hidden. A
// model must not be destroyed while a view of it is still attached.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/controls.h"
#include "ui/qt/control_bindings.h"
#include "ui/qt/window_widget.h"

class QMenu;
class QMenuBar;
class QTimer;
class QTabWidget;

namespace tallowby::ui::qt {

class MenuViews;
class TabControlWidget;

class WindowView : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFrameWidth = 6;
  static constexpr int kFrameHeight = 28;

  explicit WindowView(ui::Window& window, QObject* parent = nullptr);
  ~WindowView() override;
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  // The model, or null once it closed.
  ui::Window* Model() const { return model_; }
  // The top-level widget (objectName = the window's name).
  WindowWidget* Widget() const { return widget_; }
  // The widget of a control of this window (null for timers and unknown controls).
  QWidget* WidgetFor(const ui::Control& control) const;
  QTimer* TimerFor(const ui::Timer& timer) const;

  // Menus shown by this window: the menu bar's, and any context menu built on demand.
  QMenu* MenuFor(ui::Menu& menu);
  MenuViews& Menus() { return *menus_; }
  // Puts these menus (with their submenus) into the window's menu bar.
  void AddMenuBar(const std::vector<ui::Menu*>& menus);
  QMenuBar* MenuBar() const;

  // Keeps the window above its owner's (no owner: null).
  void SetOwner(const WindowView* owner);
  // Shows the window, not modal; the model becomes visible.
  void Show();
  // Shows the window application-modal and returns once its model is closed (or the widget is
  // destroyed, or the application quits). Touches nothing of the view after the wait, so the
  // view may be destroyed while it waits.
  void ExecModal();

 signals:
  // The model closed: the view is hidden and detached.
  void detached();

 private:
  void BuildControls();
  void Bind(ui::Control& control);
  void SyncWindow();
  void ApplyGeometry(const ui::Rect& g);
  void ShowWidget();
  bool CloseRequested();
  void GeometryChangedByUser();
  void Detach();

  ui::Window* model_;
  QPointer<WindowWidget> widget_;
  std::unique_ptr<MenuViews> menus_;
  std::vector<std::unique_ptr<ControlBinding>> bindings_;
  std::unordered_map<const ui::Control*, ControlBinding*> byControl_;
  std::unordered_map<const ui::Control*, TabControlWidget*> tabs_;
  runtime::Connections windowConnections_;
  std::optional<std::string> shownCaption_;
  std::optional<ui::Rect> shownGeometry_;
  bool shownVisible_ = false;
  bool shownMaximized_ = false;
  bool applyingGeometry_ = false;
  bool pushingGeometry_ = false;
};

}  // namespace tallowby::ui::qt
