// The program does not link the browser engine: the web window's view comes from the module
// tallowby-web.so, loaded at the first web window. This program, like the client, exports its
// symbols to the module and links no engine itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <string>

#include "ui/qt/qt_services.h"
#include "ui/qt/web_engine_setup.h"
#include "ui/html_view.h"
#include "ui/qt/window_view.h"
#include "ui/web_window.h"

namespace tallowby::ui::qt {

// The module calls back into the program (the view's reports to its model), and it is bound in
// full when it is loaded (-z now): this program must hold those functions as the client does,
// whose web window navigates. This one never navigates, so it takes them in here.
void (ui::HtmlView::*reportTitleForTheModule)(std::string) = &ui::HtmlView::ReportTitle;

namespace {

bool HasEngineView(const QWidget* widget) {
  for (const QWidget* child : widget->findChildren<QWidget*>()) {
    if (child->inherits("QWebEngineView")) return true;
  }
  return false;
}

TEST(WebViewModule, TheFirstWebWindowLoadsTheEngineFromTheModuleBesideTheProgram) {
  LoadHtmlViewsFromModule(TALLOWBY_WEB_MODULE_DIR);
  ui::WebWindow window;
  WindowView& view = ViewFor(window);
  QWidget* browser = view.WidgetFor(window.browser);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(HasEngineView(browser)) << "the HTML view is not the engine's";
  EXPECT_EQ(browser->findChild<QLabel*>(), nullptr);
  ReleaseAllViews();
}

TEST(WebViewModule, TheModuleIsLookedForBesideTheProgramThenInItsLibraryFolder) {
  const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "no-web-module-here";
  EXPECT_EQ(HtmlViewModuleCandidates(nowhere),
            (std::vector<std::filesystem::path>{nowhere / "tallowby-web.so",
                                                nowhere.parent_path() / "lib" / "tallowby" / "tallowby-web.so"}));
}

}  // namespace
}  // namespace tallowby::ui::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tallowby::ui::qt::PrepareHtmlViews();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
