// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update window: the download's progress while a new version arrives.

#include "ui/controls.h"

namespace tallowby::ui {

class UpdateWindow : public Window {
 public:
  static constexpr int kTickMs = 1000;

  UpdateWindow();

  ProgressBar progress{"进度条1", {8, 8, 312, 16}};  // 0..100 per cent
  Timer clock{"时钟"};                               // runs from creation, kTickMs
};

}  // namespace tallowby::ui
