// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/window_view.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/qt/app_icon.h"
#include "ui/qt/menu_views.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/tab_control_widget.h"
#include "ui/qt/window_styles.h"

namespace tallowby::ui::qt {

namespace {

// The designed layouts count pixels of a 12-pixel font; larger desktop fonts would crowd them.
constexpr int kDesignFontPixels = 12;

// Sets a flag for one scope and puts back its earlier value, so nested use does not clear it too
// soon.
class Flag {
 public:
  explicit Flag(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~Flag() { flag_ = previous_; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

void SetGeometry(QWidget* widget, const QRect& designed) { widget->setGeometry(designed); }

}  // namespace

WindowView::WindowView(ui::Window& window, QObject* parent)
    : QObject(parent), model_(&window), widget_(new WindowWidget()), menus_(std::make_unique<MenuViews>(widget_)) {
  widget_->setObjectName(QString::fromStdString(window.Name()));
  widget_->setWindowIcon(AppIcon());
  QFont font = widget_->font();
  font.setPixelSize(kDesignFontPixels);
  widget_->setFont(font);
  widget_->onCloseRequested = [this] { return CloseRequested(); };
  widget_->onGeometryChanged = [this] { GeometryChangedByUser(); };

  BuildControls();
  ApplyWindowStyle(window, *this);

  windowConnections_ += window.changed.Connect([this] { SyncWindow(); });
  windowConnections_ += window.aboutToBeDestroyed.Connect([this] { Detach(); });
  // An unopened window is not on screen whatever its model says; opening shows it.
  shownVisible_ = window.Visible();
  SyncWindow();
  if (window.Closed()) Detach();
}

WindowView::~WindowView() {
  // The pointer is cleared without calling Detach, so destroying the view does not emit detached.
  if (model_) {
    windowConnections_.DisconnectAll();
    model_ = nullptr;
  }
  menus_->Detach();
  bindings_.clear();
  menus_.reset();
  if (widget_) {
    // Both callbacks capture this view, and deleting the widget may still raise events.
    widget_->onCloseRequested = nullptr;
    widget_->onGeometryChanged = nullptr;
    delete widget_.data();
  }
}

void WindowView::BuildControls() {
  for (ui::Control* control : model_->Controls()) Bind(*control);
}

// A parent control must be bound before its children, as it is looked up among those already
// bound; a child of an unknown parent, or of one without a widget, lands in the client area.
void WindowView::Bind(ui::Control& control) {
  QWidget* parent = widget_->ClientArea();
  Placer placer = SetGeometry;
  if (ui::Control* designedParent = control.Parent()) {
    if (const auto tab = tabs_.find(designedParent); tab != tabs_.end()) {
      TabControlWidget* tabs = tab->second;
      // With three tabs, page 5 goes to index 2 and page -1 to index 0. With no tabs the index is
      // 0, and a null page falls back to the client area below.
      parent = tabs->Page(std::clamp(control.Page(), 0, std::max(tabs->count() - 1, 0)));
      placer = [tabs](QWidget* widget, const QRect& designed) { tabs->Place(widget, designed); };
    } else if (QWidget* widget = WidgetFor(*designedParent)) {
      parent = widget;
    }
  }
  if (!parent) parent = widget_->ClientArea();
  auto binding = BindControl(control, parent, std::move(placer), widget_);
  if (auto* tabs = dynamic_cast<TabControlWidget*>(binding->Widget())) tabs_[&control] = tabs;
  // A plain pointer for lookups; bindings_ owns the binding, whose address stays the same as the
  // vector grows.
  byControl_[&control] = binding.get();
  bindings_.push_back(std::move(binding));
}

QWidget* WindowView::WidgetFor(const ui::Control& control) const {
  const auto it = byControl_.find(&control);
  return it == byControl_.end() ? nullptr : it->second->Widget();
}

QTimer* WindowView::TimerFor(const ui::Timer& timer) const {
  const auto it = byControl_.find(&timer);
  return it == byControl_.end() ? nullptr : TimerOf(*it->second);
}

QMenu* WindowView::MenuFor(ui::Menu& menu) { return menus_->ViewFor(menu); }

void WindowView::AddMenuBar(const std::vector<ui::Menu*>& menus) {
  QMenuBar* bar = widget_->MenuBar();
  for (ui::Menu* menu : menus) bar->addMenu(MenuFor(*menu));
}

QMenuBar* WindowView::MenuBar() const { return widget_ ? widget_->ExistingMenuBar() : nullptr; }

void WindowView::SetOwner(const WindowView* owner) {
  if (!widget_ || !owner || !owner->widget_ || owner == this) return;
  // A transient parent, not a QObject parent: the owner's widgets must not take ours with them.
  widget_->winId();
  // winId forces the native window into being; without it windowHandle could be null and the owner
  // would not be set.
  owner->widget_->winId();
  if (QWindow* window = widget_->windowHandle()) window->setTransientParent(owner->widget_->windowHandle());
}

void WindowView::Show() {
  if (!model_) return;
  model_->Show();
  // Needed although the model's change may already have shown the widget: the constructor recorded
  // the model's visibility as shown, so a model visible from the start causes no change.
  ShowWidget();
}

void WindowView::ExecModal() {
  // Model and widget are held in locals, so nothing after the loop reads this view, which may be
  // gone by then.
  ui::Window* model = model_;
  if (!model || model->Closed() || !widget_) return;
  const QPointer<WindowWidget> widget = widget_;
  QEventLoop loop;
  runtime::ScopedConnection closed = model->closed.Connect([&loop] { loop.quit(); });
  QObject::connect(widget, &QObject::destroyed, &loop, &QEventLoop::quit);
  // Modality is fixed when a window appears: a window already shown goes down and up again.
  if (widget->isVisible()) widget->hide();
  widget->setWindowModality(Qt::ApplicationModal);
  Show();
  // A quit before exec has no effect, so a window closed while being shown must be caught here or
  // the loop would not end.
  if (!model->Closed() && widget) loop.exec(QEventLoop::DialogExec);
  if (widget) widget->setWindowModality(Qt::NonModal);
}

// Compares the model with what was last shown and applies just the differences, so it can run on
// any change signal.
void WindowView::SyncWindow() {
  if (!model_ || !widget_) return;
  if (shownCaption_ != model_->Caption()) {
    shownCaption_ = model_->Caption();
    widget_->setWindowTitle(FromGb(*shownCaption_));
  }
  // While a user's move is being written to the model, its change signal must not place the widget
  // again.
  if (!pushingGeometry_ && shownGeometry_ != model_->Geometry()) ApplyGeometry(model_->Geometry());
  if (shownVisible_ != model_->Visible()) {
    shownVisible_ = model_->Visible();
    if (shownVisible_) {
      ShowWidget();
    } else {
      widget_->hide();
    }
  }
  // Applied once: later changes do not maximize again a window the user has restored.
  if (model_->Maximized() && !shownMaximized_) {
    shownMaximized_ = true;
    widget_->setWindowState(widget_->windowState() | Qt::WindowMaximized);
  }
}

void WindowView::ApplyGeometry(const ui::Rect& g) {
  // Move and resize raise separate events; without the flag, the first would write a half-applied
  // rectangle back to the model.
  Flag applying(applyingGeometry_);
  shownGeometry_ = g;
  widget_->move(g.x, g.y);
  // The model's size includes the frame, the widget's does not. A size smaller than the frame
  // becomes 1, not negative.
  widget_->resize(std::max(1, g.width - kFrameWidth), std::max(1, g.height - kFrameHeight));
}

void WindowView::ShowWidget() {
  if (!widget_) return;
  if (widget_->isMinimized()) {
    // show() would leave a minimized window minimized.
    widget_->showNormal();
  } else {
    widget_->show();
  }
  widget_->raise();
  widget_->activateWindow();
}

bool WindowView::CloseRequested() {
  if (!model_) return true;
  return model_->RequestClose();
}

// Only a window on screen is moved or resized by the user (or the window manager); the events of
// a hidden widget are the echoes of our own placing.
void WindowView::GeometryChangedByUser() {
  if (!model_ || !widget_ || applyingGeometry_ || !widget_->isVisible()) return;
  // The model keeps the normal rectangle, not the one of a maximized or minimized window.
  if (widget_->isMaximized() || widget_->isMinimized()) return;
  const ui::Rect g{widget_->x(), widget_->y(), widget_->width() + kFrameWidth, widget_->height() + kFrameHeight};
  if (g == model_->Geometry()) return;
  Flag pushing(pushingGeometry_);
  // Recorded as shown before the model is told, so a later sync moves the widget only if the model
  // settled on another rectangle.
  shownGeometry_ = g;
  model_->SetGeometry(g);
}

void WindowView::Detach() {
  // A second call does nothing, so detached is emitted at most once.
  if (!model_) return;
  windowConnections_.DisconnectAll();
  for (const auto& binding : bindings_) binding->Detach();
  menus_->Detach();
  // Cleared before hiding, so handlers reached by the hide find no model and return early. The
  // signal comes last, with nothing of the view read after it.
  model_ = nullptr;
  if (widget_) widget_->hide();
  emit detached();
}

}  // namespace tallowby::ui::qt
