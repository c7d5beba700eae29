// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/window_styles.h"

#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "ui/main_window.h"
#include "ui/qt/main_window_style.h"

namespace tallowby::ui::qt {
namespace {

// Looks up a window's style by its exact dynamic type in one table, built on first use with the
// main window's entry.
std::unordered_map<std::type_index, WindowStyle>& Styles() {
  static std::unordered_map<std::type_index, WindowStyle> styles{
      {std::type_index(typeid(ui::MainWindow)), StyleMainWindow},
  };
  return styles;
}

}  // namespace

void AddWindowStyle(std::type_index windowType, WindowStyle style) { Styles()[windowType] = std::move(style); }

void ApplyWindowStyle(ui::Window& model, WindowView& view) {
  const auto it = Styles().find(std::type_index(typeid(model)));
  // A class derived from a registered one finds nothing here; an empty function counts as no
  // style.
  if (it != Styles().end() && it->second) it->second(model, view);
}

}  // namespace tallowby::ui::qt
