// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The core's services on Qt: message boxes, opening windows, sleeping and the pending-events hook;
// and the registry that gives every window model its one view.

#include <functional>
#include <string>

class QMessageBox;

namespace tallowby::ui {
class Window;
}

namespace tallowby::ui::qt {

class WindowView;

// Installs into runtime::CurrentServices() and the pending-events hook; call once a QApplication
// exists. The process then ends only when the program says so, not when its last window closes
// (the main window hides to the tray). The clock is left as it is.
void InstallQtServices();

// Makes runtime::ExitProcess end the process the program's way: every window view is released,
// then `beforeEnd` runs (it stops the embedded game service, so its last request is not cut
// short), output is flushed, and `end` ends the process with the code (std::_Exit when empty,
// which runs no static destructors behind the views' backs). Tests pass their own `end`.
void InstallProcessEnd(std::function<void()> beforeEnd, std::function<void(int)> end = {});

// How a prepared message box is run; by default QMessageBox::exec. Tests put a double here.
// Returns the previous runner; an empty runner restores the default.
using MessageBoxRunner = std::function<void(QMessageBox& box)>;
MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner);

// The message box service: `text` and `title` are GB18030; an empty title leaves the box's
// window title empty.
void ShowQtMessage(const std::string& text, const std::string& title);

// The view of a window model, created on first use. It is released (deleted later) when the model
// closes; a new view is made if the same model is asked for again.
WindowView& ViewFor(Window& window);
// The existing view, or null.
WindowView* FindView(const Window& window);
// Deletes the view now. Call before destroying a model that was never closed.
void ReleaseView(const Window& window);
void ReleaseAllViews();

}  // namespace tallowby::ui::qt
