// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon, built into the library: windows, message boxes and the tray icon show it.

#include <QIcon>

namespace tallowby::ui::qt {

QIcon AppIcon();

}  // namespace tallowby::ui::qt
