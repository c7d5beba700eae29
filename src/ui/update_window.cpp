// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/update_window.h"

#include "text/encoding.h"

namespace tallowby::ui {

UpdateWindow::UpdateWindow() : Window("UpdateWindow", {50, 50, 333, 64}) {
  SetCaption(text::Gb("Tallowby魔卡正在升级请稍等...."));
  Register(progress);
  Register(clock);
  // kTickMs is 1000, so the clock is set to one tick a second during construction.
  clock.SetInterval(kTickMs);
}

}  // namespace tallowby::ui
