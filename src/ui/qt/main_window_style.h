// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's look beyond its controls: the menu bar, the left-hand page tabs of
// 高级选择夹1, and the red captions that mark features not yet available.

namespace tallowby::ui {
class Window;
}

namespace tallowby::ui::qt {

class WindowView;

// `model` is a ui::MainWindow.
void StyleMainWindow(ui::Window& model, WindowView& view);

}  // namespace tallowby::ui::qt
