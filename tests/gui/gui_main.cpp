// SPDX-License-Identifier: GPL-3.0-or-later
// GUI tests run without a display: the offscreen platform, one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tallowby魔卡"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
