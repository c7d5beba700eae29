// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window model leaves to its look (a menu bar, tab positions, colours), kept per window
// type so the generic WindowView knows no particular window. A WindowView applies the style
// registered for its model's type once its controls exist.

#include <functional>
#include <typeindex>

namespace tallowby::ui {
class Window;
}

namespace tallowby::ui::qt {

class WindowView;

using WindowStyle = std::function<void(ui::Window& model, WindowView& view)>;

// Registers (or replaces) the style of one window type. The program's own windows are registered
// from the start.
void AddWindowStyle(std::type_index windowType, WindowStyle style);

// Applies the style registered for the model's dynamic type, if any.
void ApplyWindowStyle(ui::Window& model, WindowView& view);

}  // namespace tallowby::ui::qt
