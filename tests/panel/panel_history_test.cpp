// SPDX-License-Identifier: GPL-3.0-or-later
// The history routes of the panel: the charts as SVG and the CSV download.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <string>

#include "history/history_store.h"
#include "history/xml_check.h"
#include "panel/fake_accounts.h"
#include "panel/panel_server.h"
#include "panel/web_password.h"
#include "settings/scratch_dir.h"

namespace tallowby::panel {
namespace {

using namespace std::chrono_literals;

// Serves a small history store through a live panel server and reads it back over HTTP as SVG
// charts and CSV. The fixture's constructor writes and flushes three rows before any server
// exists; a test then calls Start once, choosing whether there is a password and a history, and
// sends its requests through Get. Row times are counted back from the current clock in Unix
// seconds, an hour and a minute ago, so that the rows stay recent whenever the tests run.
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

class PanelHistoryTest : public ::testing::Test {
 protected:
  PanelHistoryTest() {
    accounts_.Add("10001", RunState::kLoggedIn, testing::MakeSnapshot("10001", 1));
    accounts_.Add("10002", RunState::kLoggedIn, testing::MakeSnapshot("10002", 1));
    std::string error;
    store_ = history::HistoryStore::Open(dir_.Path() / history::kHistoryFileName, &error);
    EXPECT_TRUE(store_) << error;
    history::HistoryRow sample;
    sample.account = "10001";
    sample.time = Now() - 3600;
    sample.coins = 500;
    // The name holds the five characters XML reserves, so a chart that wrote it raw would fail
    // both the XML check and the escaping test.
    sample.themes = {{7, "<x>&\"y'", 3, 9}};
    store_->Append(sample);
    history::HistoryRow draw;
    draw.account = "10001";
    draw.time = Now() - 60;
    draw.kind = history::RowKind::kDraw;
    draw.cardId = 12;
    // The comma in the name makes the CSV quote this field; unquoted it would read as two columns.
    draw.cardName = "卡,片";
    store_->Append(draw);
    // Only the account differs from the draw before, so the CSV test can tell whether another
    // account's rows slip in.
    draw.account = "10002";
    store_->Append(draw);
    EXPECT_TRUE(store_->Flush());
  }

  // Port 0 lets the system pick a free port, which Get then asks of the server.
  void Start(bool withPassword = false, bool withHistory = true) {
    PanelOptions options;
    options.listen = {"127.0.0.1", 0};
    if (withPassword) options.passwordHash = HashWebPassword("pw", 1000);
    if (withHistory) options.history = store_;
    server_ = std::make_unique<PanelServer>(accounts_, options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }

  // Each call makes its own client, so no cookie or connection carries over from one request to
  // the next.
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_read_timeout(10s);
    return client.Get(path.c_str(), {{"Host", "127.0.0.1:" + std::to_string(server_->Port())}});
  }

  // Members are destroyed in reverse order: the server goes before the accounts it was given, and
  // the fixture lets go of the store before the scratch directory holding its file.
  testing::FakeAccounts accounts_;
  tallowby::testing::ScratchDir dir_;
  std::shared_ptr<history::HistoryStore> store_;
  std::unique_ptr<PanelServer> server_;
};

TEST_F(PanelHistoryTest, EachChartIsAWellFormedSvgImage) {
  Start();
  for (const char* kind : {"profile", "per-day", "stove-use", "themes"}) {
    for (const char* range : {"day", "week", "month", "all"}) {
      const std::string path = std::string("/api/accounts/10001/history/") + kind + ".svg?range=" + range;
      SCOPED_TRACE(path);
      const auto res = Get(path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "image/svg+xml; charset=utf-8");
      EXPECT_EQ(tallowby::testing::CheckXml(res->body).error, "") << res->body;
    }
  }
  // No range is a week.
  const auto week = Get("/api/accounts/10001/history/per-day.svg");
  ASSERT_TRUE(week);
  EXPECT_EQ(week->status, 200);
  EXPECT_EQ(week->body, Get("/api/accounts/10001/history/per-day.svg?range=week")->body);
}

TEST_F(PanelHistoryTest, ThemeNamesAreEscapedInTheImage) {
  Start();
  const auto res = Get("/api/accounts/10001/history/themes.svg?range=day");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.find("<x>"), std::string::npos);
  // The absence of the raw name would also hold for an image without any theme, so the escaped
  // name must be there too.
  EXPECT_NE(res->body.find("&lt;x&gt;&amp;&quot;y&apos;"), std::string::npos);
}

// An unknown chart or account gives 404, an unknown range or an account id with a letter in it
// 400. The refusals are JSON, even where an image or CSV was asked for.
TEST_F(PanelHistoryTest, RefusesWhatItCannotDrawAsTheApiDoes) {
  Start();
  struct Case {
    const char* path;
    int status;
  };
  for (const Case& c : {Case{"/api/accounts/10001/history/coins.svg", 404},
                        Case{"/api/accounts/10001/history/profile.svg?range=year", 400},
                        Case{"/api/accounts/10009/history/profile.svg", 404},
                        Case{"/api/accounts/10x01/history/profile.svg", 400},
                        Case{"/api/accounts/10009/history.csv", 404}}) {
    SCOPED_TRACE(c.path);
    const auto res = Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  }
}

TEST_F(PanelHistoryTest, TheCsvIsTheAccountsRowsAsADownload) {
  Start();
  const auto res = Get("/api/accounts/10001/history.csv");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"history-10001.csv\"");
  EXPECT_TRUE(res->body.starts_with("time,account,kind,"));
  EXPECT_NE(res->body.find(",10001,sample,"), std::string::npos);
  // 12 is the draw's card id, followed by its quoted name.
  EXPECT_NE(res->body.find(",10001,draw,12,\"卡,片\","), std::string::npos);
  EXPECT_EQ(res->body.find("10002"), std::string::npos);
}

TEST_F(PanelHistoryTest, WithAPasswordTheHistoryNeedsASession) {
  Start(true);
  for (const char* path : {"/api/accounts/10001/history/profile.svg", "/api/accounts/10001/history.csv"}) {
    const auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << path;
  }
}

// With no password set and the account known, neither a 401 nor an unknown account can explain the
// 404.
TEST_F(PanelHistoryTest, AProgramWithoutHistoryAnswers404) {
  Start(false, false);
  for (const char* path : {"/api/accounts/10001/history/profile.svg", "/api/accounts/10001/history.csv"}) {
    const auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << path;
  }
}

}  // namespace
}  // namespace tallowby::panel
