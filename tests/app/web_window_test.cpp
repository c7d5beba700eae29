// SPDX-License-Identifier: GPL-3.0-or-later
// The web window without a browser engine: the menu item opens it modally with no owner, it fills
// the screen, loads the mall page once per opening, takes the title of the page as its caption,
// and its closing always reads the profile and the stoves again.

#include "app/web_window_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "stoves/stove_controller.h"
#include "support/recorded_services.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/main_window.h"
#include "ui/web_window.h"

namespace tallowby::app {
namespace {

// Plays the user of the modal web window inside the fake window service. SetUp replaces openModal
// with a function that checks the window's owner and type, counts the opening and runs whileOpen_;
// when that returns, the modal call returns too and the controller's re-reads land in reads_. A
// test therefore sets whileOpen_ first, then calls ChooseMenuItem, and looks at openings_ and
// reads_ after it.
constexpr char kMallUrl[] = "http://127.0.0.1:8123/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900";

class WebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hosts are shared by the whole process: they are saved here before they point at the
    // address in kMallUrl, and TearDown puts them back so that later tests don't inherit them.
    savedHosts_ = transport::Hosts();
    transport::SetHosts(transport::HostConfigForServer("127.0.0.1:8123"));
    runtime::CurrentServices().screenSize = [] { return runtime::ScreenSize{1280, 800}; };
    runtime::CurrentServices().openModal = [this](ui::Window& window, ui::Window* owner) {
      ++openings_;
      EXPECT_EQ(owner, nullptr);
      auto* web = dynamic_cast<ui::WebWindow*>(&window);
      // ASSERT_NE returns from this function alone, not from the test: whileOpen_ is then skipped
      // and the menu choice goes on as if the window had returned.
      ASSERT_NE(web, nullptr);
      if (whileOpen_) whileOpen_(*web);
    };
    context_.refresh.profile = [this] { reads_.push_back("profile"); };
    context_.refresh.stoves = [this] { reads_.push_back("stoves"); };
  }
  void TearDown() override { transport::SetHosts(savedHosts_); }

  void ChooseMenuItem() { main_.stove.refineMenu.Choose(ui::RefineMenuItem::kOpenWebWindow); }

  testing::RecordedServices services_;
  transport::HostConfig savedHosts_;
  // Members are built in this order: context_ takes its log from main_, and both controllers take
  // context_, so neither may move above what it uses.
  ui::MainWindow main_;
  gamedata::GameContext context_{main_.info.activityLog};
  WebWindowController controller_{context_};
  // The owner of the menu 炼卡, whose item 打开网页窗口 opens the window.
  stoves::StoveController stoves_{main_.tabs1, main_.stove, main_.info.selfRefreshTimer, context_};
  // What the user does while the modal window is open; the service returns when this does.
  std::function<void(ui::WebWindow&)> whileOpen_;
  int openings_ = 0;
  std::vector<std::string> reads_;
};

TEST_F(WebWindowTest, FillsTheScreenAndLoadsTheMallPageOnceAfterTheFirstTick) {
  std::vector<std::string> navigations;
  whileOpen_ = [&](ui::WebWindow& window) {
    // Both heights derive from the 1280 x 800 screen in SetUp: the window takes 800 - 20 = 780 and
    // the browser 780 - 20 = 760.
    EXPECT_EQ(window.Geometry(), (ui::Rect{0, 0, 1280, 780}));
    EXPECT_EQ(window.browser.Geometry(), (ui::Rect{0, 0, 1280, 760}));
    EXPECT_TRUE(window.Maximized());
    EXPECT_EQ(window.Caption(), "");
    EXPECT_EQ(window.loadTimer.Interval(), 1000);
    window.browser.navigationRequested.Connect([&](const std::string& url) { navigations.push_back(url); });
    EXPECT_TRUE(navigations.empty());
    window.loadTimer.Tick();
    EXPECT_FALSE(window.loadTimer.Running());
    // A second tick on the stopped timer must not load again; a second URL would make the
    // comparison after the menu choice fail.
    window.loadTimer.Tick();
    window.RequestClose();
  };
  ChooseMenuItem();
  EXPECT_EQ(openings_, 1);
  EXPECT_EQ(navigations, std::vector<std::string>{kMallUrl});
}

TEST_F(WebWindowTest, EachOpeningLoadsThePageAgainAndOnlyOneWindowIsOpenAtATime) {
  int navigations = 0;
  whileOpen_ = [&](ui::WebWindow& window) {
    window.browser.navigationRequested.Connect([&](const std::string& url) {
      EXPECT_EQ(url, kMallUrl);
      ++navigations;
    });
    // This choice runs inside the outer openModal call. If it opened a window, whileOpen_ would
    // run nested and openings_ would pass 2.
    ChooseMenuItem();  // the item again while the window is open
    window.loadTimer.Tick();
    window.RequestClose();
  };
  ChooseMenuItem();
  ChooseMenuItem();
  EXPECT_EQ(openings_, 2);
  EXPECT_EQ(navigations, 2);
  // Two openings with two reads each; the ignored choice adds none.
  EXPECT_EQ(reads_.size(), 4U);
}

TEST_F(WebWindowTest, TheCaptionFollowsTheTitleOfThePageShown) {
  using Step = ui::HtmlView::LoadStep;
  struct Report {
    std::function<void(ui::HtmlView&)> report;
    std::string caption;
  };
  const std::string mall = text::Gb("魔法卡片商城");
  // The reports run in order on one window, so each row starts from the caption the row before it
  // left.
  const std::vector<Report> reports = {
      {[](ui::HtmlView& view) { view.ReportLoadStep(Step::Started, ""); }, ""},
      {[&](ui::HtmlView& view) { view.ReportTitle(mall); }, mall},
      {[&](ui::HtmlView& view) { view.ReportLoadStep(Step::Finished, mall); }, mall},
      {[](ui::HtmlView& view) { view.ReportLoadStep(Step::Started, "127.0.0.1:8123/card"); }, "127.0.0.1:8123/card"},
      {[](ui::HtmlView& view) { view.ReportLoadStep(Step::Failed, "about:blank"); }, "about:blank"},
  };
  whileOpen_ = [&](ui::WebWindow& window) {
    window.loadTimer.Tick();
    for (const Report& r : reports) {
      r.report(window.browser);
      EXPECT_EQ(window.Caption(), r.caption);
    }
    window.RequestClose();
  };
  ChooseMenuItem();
}

TEST_F(WebWindowTest, ClosingReadsTheProfileThenTheStovesWhetherOrNotThePageLoaded) {
  struct Case {
    const char* what;
    std::function<void(ui::WebWindow&)> whileOpen;
  };
  const Case kCases[] = {
      {"closed after the page loaded",
       [](ui::WebWindow& window) {
         window.loadTimer.Tick();
         window.browser.ReportLoadStep(ui::HtmlView::LoadStep::Finished, "x");
         window.RequestClose();
       }},
      {"closed before the timer ticked", [](ui::WebWindow& window) { window.RequestClose(); }},
      {"a window service that returns without closing it", [](ui::WebWindow&) {}},
  };
  for (const Case& c : kCases) {
    reads_.clear();
    whileOpen_ = [&](ui::WebWindow& window) {
      c.whileOpen(window);
      EXPECT_TRUE(window.Closed() || reads_.empty()) << c.what;  // nothing is read while it is open
    };
    ChooseMenuItem();
    // The last case never closes the window, so the re-reads hang on the return of the modal call
    // and not on a close event.
    EXPECT_EQ(reads_, (std::vector<std::string>{"profile", "stoves"})) << c.what;
  }
}

}  // namespace
}  // namespace tallowby::app
