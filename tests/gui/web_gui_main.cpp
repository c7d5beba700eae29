// The web window's tests run a real browser engine without a display: the offscreen platform,
// with what the engine needs set before the one QApplication of the run.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/web/html_view_widget.h"
#include "ui/qt/web_engine_setup.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tallowby::ui::qt::PrepareHtmlViews();
  tallowby::ui::qt::RegisterHtmlViewWidgets();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
