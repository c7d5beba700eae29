// SPDX-License-Identifier: GPL-3.0-or-later
// The mall page in the real browser engine, against the local game service: its policy lets no
// inline script run, so the page's buttons must still work through its script file, with no
// policy violation, and its cookies (HttpOnly, SameSite) must still go with its requests.
// The engine is loaded into this test program itself: the client never loads it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui_test_support.h"
#include "server/catalogue.h"
#include "server/game_server.h"
#include "server/mall_page.h"
#include "support/service_support.h"
#include "ui/qt/web_engine_setup.h"

namespace tallowby::ui::qt {
namespace {

using testing::Q;
using testing::RunEventsUntil;

// The engine starts its processes on the first page; the page itself comes a second later.
constexpr std::chrono::seconds kPageLimit{60};

// A page that keeps what the engine reports on its console (policy violations among them).
class RecordingPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  std::vector<std::string> console;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    console.push_back(message.toStdString());
  }
};

QString Html(QWebEnginePage& page) {
  std::optional<QString> html;
  page.toHtml([&html](const QString& text) { html = text; });
  RunEventsUntil([&] { return html.has_value(); }, std::chrono::seconds(10));
  return html.value_or(QString());
}

TEST(MallPageInTheEngine, AButtonSellsTheCardAndShowsTheOutcomeUnderThePagesPolicy) {
  server::GameServer service(server::testing::TestOptions());
  std::string error;
  ASSERT_TRUE(service.Start(&error)) << error;
  const int port = service.Port();
  server::testing::Peer control(port);
  const std::pair<const char*, const char*> setUp[] = {
      {"/test/account", "qq=10001&password=pw"}, {"/test/card", "qq=10001&box=0&slot=0&id=1"},
      {"/test/money", "qq=10001&money=100"}};
  for (const auto& [path, form] : setUp) {
    const auto result = control.Post(path, form);
    ASSERT_TRUE(result && result->status == 200) << path;
  }
  server::testing::Peer player(port);
  ASSERT_TRUE(player.Login(10001, "pw"));

  QWebEngineProfile profile;  // off the record: nothing of it stays
  const QUrl origin(Q("http://127.0.0.1:") + QString::number(port));
  for (const char* name : {"uin", "skey"}) {
    QNetworkCookie cookie(name, QByteArray::fromStdString(player.Cookies()[name]));
    cookie.setPath(Q("/"));
    cookie.setHttpOnly(true);
    cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
    profile.cookieStore()->setCookie(cookie, origin);
  }

  auto page = std::make_unique<RecordingPage>(&profile);
  QWebEngineView view;
  view.setPage(page.get());
  view.resize(800, 600);
  view.load(QUrl(origin.toString() + Q("/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900")));
  QString html;
  ASSERT_TRUE(RunEventsUntil([&] {
    html = Html(*page);
    // The store takes cookies in its own time; a page that came before them asks for a login.
    if (html.contains(Q("id=\"login\""))) view.reload();
    return html.contains(Q("<b id=\"money\">100</b>"));
  }, kPageLimit)) << html.toStdString();

  page->runJavaScript(Q("document.querySelector('#exchangebox form.action button').click();"));
  const std::string sold = "<b id=\"money\">" + std::to_string(100 + server::Catalogue::Embedded().Card(1)->price) + "</b>";
  EXPECT_TRUE(RunEventsUntil([&] {
    html = Html(*page);
    return html.contains(Q("<p id=\"message\">完成</p>")) && html.contains(Q(sold.c_str()));
  }, kPageLimit)) << html.toStdString();
  for (const std::string& line : page->console) {
    EXPECT_EQ(line.find("Content Security Policy"), std::string::npos) << line;
  }
  view.setPage(nullptr);
  page.reset();
}

}  // namespace
}  // namespace tallowby::ui::qt

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tallowby::ui::qt::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
