// The web window on a real browser engine against the local game service: after a real login the
// mall page opens as the logged-in account, the caption becomes the page's title, and closing the
// window reads the profile and the stoves from the service again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <optional>

#include "gui_test_support.h"
#include "runtime/pending_events.h"
#include "server/mall_page.h"
#include "support/client_fixture.h"
#include "support/service_support.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/web/html_view_widget.h"
#include "ui/qt/web_engine_setup.h"
#include "ui/qt/window_view.h"
#include "ui/web_window.h"

namespace tallowby::ui::qt {
namespace {

using testing::Q;
using testing::RunEventsUntil;

// The engine starts its processes on the first page; the page itself comes a second later.
constexpr std::chrono::seconds kPageLimit{60};

class WebWindowGui : public e2e::ClientFixture {
 protected:
  void TearDown() override {
    ReleaseAllViews();
    // The closed window's view went with deleteLater: its page must go before the engine does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runtime::SetPendingEventsHook({});
    e2e::ClientFixture::TearDown();
  }

  // A client logged in as 10001 through the core, then the Qt services for the windows it opens.
  app::Client& LoggedInClient() {
    app::Client& client = NewClient();
    loginScript = TypeLogin("10001", "pw", e2e::kCode);
    EXPECT_TRUE(client.RunCreationSequence());
    InstallQtServices();
    runtime::CurrentServices().exitProcess = [this](int code) { exitCodes_.push_back(code); };
    return client;
  }

  // The page's HTML as the engine holds it now (empty when it does not answer in time).
  static QString PageHtml(QWebEngineView& view) {
    std::optional<QString> html;
    view.page()->toHtml([&html](const QString& text) { html = text; });
    RunEventsUntil([&] { return html.has_value(); }, std::chrono::seconds(10));
    return html.value_or(QString());
  }
};

TEST_F(WebWindowGui, ShowsTheMallPageAsTheLoggedInAccountAndReadsTheAccountAgainOnClosing) {
  app::Client& client = LoggedInClient();
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=4321"));
  const std::string title = text::Gb(server::kMallPageTitle);
  QString html;
  std::string caption;
  bool loggedOutPage = true;

  // Runs inside the modal window's event loop; the window closes when it ends, however it ends.
  const auto whileOpen = [&] {
    ui::WebWindow* window = client.Web().Window();
    ASSERT_NE(window, nullptr);
    WindowView* view = FindView(*window);
    ASSERT_NE(view, nullptr);
    auto* browser = qobject_cast<HtmlViewWidget*>(view->WidgetFor(window->browser));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(RunEventsUntil([&] { return window->Caption() == title; }, kPageLimit));
    caption = window->Caption();
    EXPECT_TRUE(RunEventsUntil([&] {
      html = PageHtml(*browser->View());
      return html.contains(Q("id=\"money\""));
    }, kPageLimit)) << html.toStdString();
    loggedOutPage = html.contains(Q("id=\"login\""));

    // While the window is open the account changes in the service: another session of the same
    // account refines in stove 1 and the coins change again.
    server::testing::Peer other(server_->Port());
    ASSERT_TRUE(other.Login(10001, "pw"));
    for (int slot = 0; slot < 3; ++slot) {
      ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(slot + 1)));
    }
    other.Body("/cgi-bin/card_stove_refine",
               "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
    ASSERT_TRUE(Control("/test/money", "qq=10001&money=1234"));
    view->Widget()->close();
  };
  QTimer::singleShot(0, [&] {
    whileOpen();
    if (ui::WebWindow* window = client.Web().Window()) window->Close();
  });
  const std::string moneyBefore = client.Window().info.moneyLabel.Caption();
  client.Window().stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow);

  EXPECT_EQ(caption, title);
  EXPECT_FALSE(loggedOutPage);
  EXPECT_TRUE(html.contains(Q("<b id=\"qq\">10001</b>")));
  EXPECT_TRUE(html.contains(Q("<b id=\"money\">4321</b>")));
  ASSERT_NE(client.Web().Window(), nullptr);
  EXPECT_TRUE(client.Web().Window()->Closed());
  // The closing read the profile and the stoves from the service.
  EXPECT_NE(moneyBefore, "1234");
  EXPECT_EQ(client.Window().info.moneyLabel.Caption(), "1234");
  const ListView& stoves = client.Window().stove.stoveList;
  bool refining = false;
  for (int row = 0; row < stoves.RowCount(); ++row) {
    refining = refining || stoves.Cell(row, ui::StoveColumn::kCardId) == "6";
  }
  EXPECT_TRUE(refining);
}

TEST(WebEngineEnvironment, SetsOnlyWhatTheUserLeftUnsetAndTheMachineNeeds) {
  struct Case {
    const char* what;
    WebEngineHost host;
    std::vector<const char*> userSet;
    std::vector<EnvironmentSetting> expected;
  };
  const std::vector<Case> cases = {
      {"a user with a GPU", {false, true, false}, {}, {}},
      {"root with a GPU", {true, true, false}, {}, {{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}},
      {"no GPU", {false, false, false}, {}, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}}},
      {"offscreen", {false, true, true}, {}, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}}},
      {"root, offscreen, no GPU",
       {true, false, true},
       {},
       {{"QTWEBENGINE_DISABLE_SANDBOX", "1"}, {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}}},
      {"root who set both", {true, false, true}, {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"}, {}},
  };
  for (const Case& c : cases) {
    const auto isSet = [&c](const char* name) {
      return std::any_of(c.userSet.begin(), c.userSet.end(), [name](const char* set) { return std::string(set) == name; });
    };
    EXPECT_EQ(WebEngineEnvironment(c.host, isSet), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tallowby::ui::qt
