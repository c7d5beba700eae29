// SPDX-License-Identifier: GPL-3.0-or-later
// The web window's tests run the real helper program, with its browser engine, without a display:
// the offscreen platform, which the helper inherits. This program itself links no engine.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
