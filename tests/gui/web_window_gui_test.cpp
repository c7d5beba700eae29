// SPDX-License-Identifier: GPL-3.0-or-later
// The web window in its helper program, with the real browser engine, against the local game
// service: after a real login the mall page opens as the logged-in account, the caption becomes
// the page's title, closing the window reads the profile and the stoves from the service again,
// and a helper that is killed leaves the client running and still reads them. The client itself
// never loads the engine.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "runtime/diagnostics.h"
#include "runtime/pending_events.h"
#include "server/mall_page.h"
#include "support/client_fixture.h"
#include "support/service_support.h"
#include "transport/cookies.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/web_engine_setup.h"
#include "ui/qt/web_helper.h"
#include "ui/qt/window_view.h"
#include "ui/web_window.h"

namespace tallowby::ui::qt {
namespace {

using testing::Q;
using testing::RunEventsUntil;

// The engine starts its processes on the first page; the page itself comes a second later.
constexpr std::chrono::seconds kPageLimit{60};

bool ProcessHasEngine(const QString& pid) {
  QFile maps("/proc/" + pid + "/maps");
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class WebWindowGui : public e2e::ClientFixture {
 protected:
  void TearDown() override {
    ReleaseAllViews();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runtime::SetPendingEventsHook({});
    runtime::SetDiagnosticSink(savedSink_);
    e2e::ClientFixture::TearDown();
  }

  // A client logged in as 10001 through the core, then the Qt services with the web window in
  // the helper program (in its test mode, which reports the page it shows).
  app::Client& LoggedInClient() {
    app::Client& client = NewClient();
    loginScript = TypeLogin("10001", "pw", e2e::kCode);
    EXPECT_TRUE(client.RunCreationSequence());
    InstallQtServices();
    runtime::CurrentServices().exitProcess = [this](int code) { exitCodes_.push_back(code); };
    ShowWebWindowsInHelper({TALLOWBY_WEB_HELPER_DIR, transport::CookiesFor, {"--report-page"}});
    savedSink_ = runtime::SetDiagnosticSink([this](const std::string& line) { diagnostics_.push_back(line); });
    return client;
  }

  // The helper of the open window, once it has shown the mall page; null if it did not in time.
  WebHelperView* HelperWithMallPage(app::Client& client) {
    WebHelperView* helper = WebHelperView::Active();
    if (!helper) return nullptr;
    QObject::connect(helper, &WebHelperView::pageReported, helper, [this](const QString& html) { page_ = html; });
    const std::string title = text::Gb(server::kMallPageTitle);
    const bool shown = RunEventsUntil([&] {
      const ui::WebWindow* window = client.Web().Window();
      return window && window->Caption() == title && page_.contains(Q("id=\"money\""));
    }, kPageLimit);
    return shown ? helper : nullptr;
  }

  // The account changes in the service while the window is open: another session of the same
  // account refines in stove 1, and the coins change.
  void ChangeTheAccountElsewhere(int money) {
    server::testing::Peer other(server_->Port());
    ASSERT_TRUE(other.Login(10001, "pw"));
    for (int slot = 0; slot < 3; ++slot) {
      ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(slot + 1)));
    }
    other.Body("/cgi-bin/card_stove_refine",
               "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
    ASSERT_TRUE(Control("/test/money", "qq=10001&money=" + std::to_string(money)));
  }

  static bool StovesShowCard6(app::Client& client) {
    const ListView& stoves = client.Window().stove.stoveList;
    for (int row = 0; row < stoves.RowCount(); ++row) {
      if (stoves.Cell(row, ui::StoveColumn::kCardId) == "6") return true;
    }
    return false;
  }

  QString page_;
  std::vector<std::string> diagnostics_;
  runtime::DiagnosticSink savedSink_;
};

TEST_F(WebWindowGui, ShowsTheMallPageAsTheLoggedInAccountAndReadsTheAccountAgainOnClosing) {
  app::Client& client = LoggedInClient();
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=4321"));
  std::string caption;
  bool helperHasEngine = false;
  QByteArray helperCommandLine;
  std::vector<transport::StoredCookie> cookies;

  // Runs inside the wait for the helper; the helper is killed if this ends without closing it.
  QTimer::singleShot(0, [&] {
    WebHelperView* helper = HelperWithMallPage(client);
    if (helper) {
      caption = client.Web().Window()->Caption();
      const QString pid = QString::number(helper->Process().processId());
      helperHasEngine = ProcessHasEngine(pid);
      QFile commandLine("/proc/" + pid + "/cmdline");
      if (commandLine.open(QIODevice::ReadOnly)) helperCommandLine = commandLine.readAll();
      cookies = transport::CookiesFor("127.0.0.1");
      ChangeTheAccountElsewhere(1234);
      // The user closes the window with its close box.
      helper->PressCloseBox();
    } else if (WebHelperView::Active()) {
      WebHelperView::Active()->Process().kill();
    }
  });
  const std::string moneyBefore = client.Window().info.moneyLabel.Caption();
  client.Window().stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow);

  EXPECT_EQ(caption, text::Gb(server::kMallPageTitle));
  EXPECT_FALSE(page_.contains(Q("id=\"login\""))) << page_.toStdString();
  EXPECT_TRUE(page_.contains(Q("<b id=\"qq\">10001</b>")));
  EXPECT_TRUE(page_.contains(Q("<b id=\"money\">4321</b>")));
  // The engine ran in the helper, never in the client; the login's cookies reached it through the
  // pipe, not on its command line.
  EXPECT_TRUE(helperHasEngine);
  EXPECT_FALSE(ProcessHasEngine("self"));
  ASSERT_FALSE(cookies.empty());
  for (const transport::StoredCookie& cookie : cookies) {
    EXPECT_FALSE(helperCommandLine.contains(QByteArray::fromStdString(cookie.value))) << cookie.name;
  }
  ASSERT_NE(client.Web().Window(), nullptr);
  EXPECT_TRUE(client.Web().Window()->Closed());
  EXPECT_EQ(WebHelperView::Active(), nullptr);
  // A clean end: nothing to report.
  EXPECT_TRUE(diagnostics_.empty()) << diagnostics_.front();
  // The closing read the profile and the stoves from the service.
  EXPECT_NE(moneyBefore, "1234");
  EXPECT_EQ(client.Window().info.moneyLabel.Caption(), "1234");
  EXPECT_TRUE(StovesShowCard6(client));
}

TEST_F(WebWindowGui, AKilledHelperLeavesTheClientRunningAndTheAccountIsStillReadAgain) {
  app::Client& client = LoggedInClient();
  bool shown = false;
  QTimer::singleShot(0, [&] {
    WebHelperView* helper = HelperWithMallPage(client);
    shown = helper != nullptr;
    ChangeTheAccountElsewhere(999);
    // The engine's process dies as in a crash.
    if (WebHelperView* running = WebHelperView::Active()) running->Process().kill();
  });
  client.Window().stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow);

  EXPECT_TRUE(shown);
  ASSERT_EQ(diagnostics_.size(), 1U);
  EXPECT_NE(diagnostics_.front().find("crashed (signal 9)"), std::string::npos) << diagnostics_.front();
  ASSERT_NE(client.Web().Window(), nullptr);
  EXPECT_TRUE(client.Web().Window()->Closed());
  EXPECT_EQ(client.Window().info.moneyLabel.Caption(), "999");
  EXPECT_TRUE(StovesShowCard6(client));
  // The client goes on: the next opening runs a new helper.
  QTimer::singleShot(0, [&] {
    if (WebHelperView* helper = HelperWithMallPage(client)) helper->PressCloseBox();
  });
  client.Window().stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow);
  EXPECT_EQ(diagnostics_.size(), 1U);
  EXPECT_TRUE(client.Web().Window()->Closed());
}

// A client that dies leaves no browser behind: the end of its input closes the helper's window.
TEST(WebHelperProgram, EndsWhenItsClientGoesAway) {
  QProcess helper;
  helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  helper.start(QString::fromStdString(std::string(TALLOWBY_WEB_HELPER_DIR) + "/tallowby-web"), {});
  ASSERT_TRUE(helper.waitForStarted());
  helper.write("geometry 0 0 640 480\nbrowser 0 0 640 460\ncaption %\nshow\n");
  ASSERT_TRUE(RunEventsUntil([&] { return helper.bytesToWrite() == 0; }));
  // The engine is up before the client goes.
  QTimer::singleShot(3000, &helper, [&helper] { helper.closeWriteChannel(); });
  const bool ended = RunEventsUntil([&] { return helper.state() == QProcess::NotRunning; }, kPageLimit);
  if (!ended) helper.kill();
  EXPECT_TRUE(ended);
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.exitCode(), 0);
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
