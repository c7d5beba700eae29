// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web window: a full-screen HTML view that shows the card game's own mall page, and the timer
// that loads it about a second after the window is created.

#include "ui/controls.h"
#include "ui/html_view.h"

namespace tallowby::ui {

class WebWindow : public Window {
 public:
  WebWindow();

  // The timer's first tick comes this long after creation.
  static constexpr int kLoadDelayMs = 1000;
  // The height the window leaves free at the bottom of the screen, and the HTML view at the
  // bottom of the window.
  static constexpr int kBottomMargin = 20;

  HtmlView browser{"超文本浏览框1", {24, 0, 304, 208}};
  Timer loadTimer{"时钟1"};
};

}  // namespace tallowby::ui
