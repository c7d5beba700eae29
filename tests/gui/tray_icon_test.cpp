// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's gestures as the program's action codes.
#include "ui/qt/tray_icon.h"

#include <gtest/gtest.h>

namespace tallowby::ui::qt {
namespace {

// Five gestures go in and three codes come out: a click and a double click both give 2, the
// context request gives 3, and the middle click and the unknown reason give nothing.
TEST(TrayIcon, GesturesBecomeActionCodes) {
  TrayIcon tray;
  std::vector<int> codes;
  tray.activated.Connect([&](int code) { codes.push_back(code); });
  for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                            QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    emit tray.QtIcon().activated(reason);
  }
  EXPECT_EQ(codes, (std::vector<int>{2, 2, 3}));
}

TEST(TrayIcon, ShowsOnlyWhereThereIsATray) {
  TrayIcon tray;
  tray.SetTip("Tallowby");
  tray.Show();
  // Compared with Available() rather than true, so the test also passes on a platform without a
  // tray.
  EXPECT_EQ(tray.QtIcon().isVisible(), TrayIcon::Available());
  EXPECT_EQ(tray.QtIcon().toolTip(), QStringLiteral("Tallowby"));
  EXPECT_FALSE(tray.QtIcon().icon().isNull());
}

}  // namespace
}  // namespace tallowby::ui::qt
