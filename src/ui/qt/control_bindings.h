// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One binding per control: creates the control's widget, shows the model's state in it, and
// forwards the user's gestures back to the model.
//
// Each binding remembers the model state it last showed and applies only what changed since then,
// so a model change that the view itself caused does not come back to reset the widget (a reset
// would move the caret of an edit box, or undo the user's choice in a combo box). Widget signals
// raised while the binding updates the widget are not forwarded.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/controls.h"

class QTimer;
class QWidget;

namespace tallowby::ui::qt {

// Puts a widget at a designed rectangle (relative to its designed parent).
using Placer = std::function<void(QWidget* widget, const QRect& designed)>;

// Makes the widget for a control kind the built-in bindings do not know (an HTML view, say), or
// returns null to pass. Such widgets get geometry and visibility from the binding; the widget
// follows the rest of its model itself.
using WidgetFactory = std::function<QWidget*(ui::Control& control, QWidget* parent)>;
void AddWidgetFactory(WidgetFactory factory);

class ControlBinding : public QObject {
 public:
  ~ControlBinding() override;

  // The widget showing the control (null for a timer).
  QWidget* Widget() const { return view_; }
  // The model, or null once detached.
  ui::Control* Model() const { return control_; }
  // Stops listening to the model and stops forwarding to it; the model may be gone afterwards.
  void Detach();
  // Shows the model's whole state again.
  void Refresh();

 protected:
  ControlBinding(ui::Control& control, QWidget* widget, Placer placer);

  template <typename... Args, typename Slot>
  void Listen(runtime::Signal<Args...>& signal, Slot slot) {
    disconnects_.push_back([connection = signal.Connect(std::move(slot))]() mutable { connection.Disconnect(); });
  }
  template <typename T>
  T* ModelAs() const {
    return static_cast<T*>(control_);
  }
  // Whether a widget signal should reach the model now.
  bool Forwarding() const { return control_ && !updating_; }

  // Applies what changed in the model since the last call. Overrides call the base first.
  virtual void Sync();
  virtual void OnDetach() {}

  class Updating {
   public:
    explicit Updating(ControlBinding& binding) : flag_(binding.updating_), previous_(flag_) { flag_ = true; }
    ~Updating() { flag_ = previous_; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

   private:
    bool& flag_;
    bool previous_;
  };

 private:
  ui::Control* control_;
  QPointer<QWidget> view_;
  Placer placer_;
  std::vector<std::function<void()>> disconnects_;
  std::optional<ui::Rect> shownGeometry_;
  std::optional<bool> shownVisible_;
  bool updating_ = false;
};

// Creates the widget for `control` under `parent` (timers: a QTimer owned by `timerOwner`) and
// binds it. The binding has shown the model's state when this returns.
std::unique_ptr<ControlBinding> BindControl(ui::Control& control, QWidget* parent, Placer placer, QObject* timerOwner);

// The QTimer of a timer binding, or null for other bindings.
QTimer* TimerOf(const ControlBinding& binding);

}  // namespace tallowby::ui::qt
