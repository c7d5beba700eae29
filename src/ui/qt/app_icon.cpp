// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/app_icon.h"

#include <QtCore/qresource.h>

// Resources compiled into a static library are registered only when asked for, and the macro
// must be used outside any namespace.
static void RegisterTallowbyResources() { Q_INIT_RESOURCE(tallowby); }

namespace tallowby::ui::qt {

QIcon AppIcon() {
  static const bool registered = (RegisterTallowbyResources(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/tallowby/tallowby.png"));
}

}  // namespace tallowby::ui::qt
