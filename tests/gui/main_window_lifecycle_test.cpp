// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life on real widgets, with the real client core logged in to the local game
// service: the panel toggle, the close box that hides to the tray, the tray's gestures and menu,
// logging in again (as another account too) and 退出, which ends the process the program's way.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "gui_test_support.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "settings/scratch_dir.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/qt/menu_views.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Q;

// Drives the main window through its real widgets while the client behind it talks to a game
// server started inside the test. The fixture builds that world in a fixed order: server, hosts,
// services, client, and last the view that the tests click on. A test acts through a button, a
// menu item or a tray code, then compares the model with the widget, since a change has to show on
// both sides. Process exit, message boxes and popup menus are replaced by recorders, so what would
// end or block the program becomes a list the test can read.
constexpr char kCode[] = "K7PX";

// Each test gets its own server, client and scratch directory, so account switches and files
// written by one test do not reach the next.
class MainWindowLife : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    server::ServerOptions options;
    // The captcha is fixed so that a login can type the known answer; the seed is fixed so that
    // runs repeat.
    options.captcha = kCode;
    options.seed = 7;
    options.seedGiven = true;
    options.testControl = true;
    server_ = std::make_unique<server::GameServer>(options);
    ASSERT_TRUE(server_->Start());
    // The hosts must be set before the client exists, because its creation sequence already logs
    // in over them. The port is known only once the server has started.
    transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(server_->Port())));
    transport::ClearCookies();
    // Copied before the lines below replace entries, so that TearDown can put the earlier services
    // back.
    saved_ = runtime::CurrentServices();
    InstallQtServices();
    // The exit callback only records its code and returns, so a test that quits goes on running
    // and can inspect what is left.
    InstallProcessEnd([this] { serviceStopped_ = true; }, [this](int code) { exitCodes_.push_back(code); });
    // The start-up login is typed into the login window's model; later logins go through widgets.
    runtime::CurrentServices().openModal = [this](ui::Window&, ui::Window*) {
      // Runs when the creation sequence opens the login window modally; client_ is already
      // assigned by then, because the sequence starts after the constructor has returned.
      ui::LoginWindow& login = *client_->LoginWindow();
      login.account.SetText("10001");
      login.password.SetText("secret");
      // Feeds the code as typing would, one character longer each time: "K", "K7", "K7P", "K7PX".
      // The login goes out on the fourth, so account and password have to be filled in before this
      // loop.
      for (std::size_t n = 1; n <= 4; ++n) login.code.SetText(std::string(kCode, n));
    };
    // Box texts are collected instead of shown, as a modal box would wait for a click that never
    // comes.
    previousRunner_ = SetMessageBoxRunner([this](QMessageBox& box) { messages_.push_back(box.text()); });
    client_ = std::make_unique<app::Client>(app::ClientOptions{dir_.Path()});
    ASSERT_TRUE(client_->RunCreationSequence());
    view_ = &ViewFor(client_->Window());
    view_->Show();
    // A popup is noted by its object name and not opened.
    view_->Menus().SetPopupRunner([this](QMenu& menu) { popups_.push_back(menu.objectName()); });
  }

  void TearDown() override {
    // Views go first because they refer to models that the client owns. After the quit test they
    // are already released, so this call must also cope with none left.
    ReleaseAllViews();
    // A window closed by the test left its view to deleteLater; the test's loop is over, so the
    // deletion runs here rather than never.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The client goes while the services and the server it uses are still in place.
    client_.reset();
    SetMessageBoxRunner(previousRunner_);
    runtime::CurrentServices() = saved_;
    runtime::SetPendingEventsHook({});
    server_->Stop();
  }

  MainWindow& model() { return client_->Window(); }
  QWidget* window() { return view_->Widget(); }
  // The model's width counts the window frame and the widget's does not; adding kFrameWidth makes
  // the two comparable.
  int ShownWidth() { return window()->width() + WindowView::kFrameWidth; }

  // An item of 菜单(C) as the user picks it from the menu bar.
  void ChooseFromMenuBar(const char* item) {
    // Checks that the menu really hangs in the menu bar before triggering the item. An ASSERT that
    // fails here leaves only this helper, so the calling test carries on with its next line.
    QMenu* menu = view_->MenuFor(model().menus.trayMenu);
    ASSERT_TRUE(view_->MenuBar()->actions().contains(menu->menuAction()));
    QAction* action = Find<QAction>(menu, item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
  }

  // Changes server state behind the client's back through the server's test paths. False means
  // either no reply or a status other than 200.
  bool Control(const std::string& path, const std::string& form) {
    httplib::Client peer("127.0.0.1", server_->Port());
    const auto result = peer.Post(path.c_str(), form, "application/x-www-form-urlencoded");
    return result && result->status == 200;
  }

  tallowby::testing::ScratchDir dir_;
  std::unique_ptr<server::GameServer> server_;
  std::unique_ptr<app::Client> client_;
  // Not owned. It dangles once the views are released, so after 退出 a test must look views up with
  // FindView instead.
  WindowView* view_ = nullptr;
  std::vector<int> exitCodes_;
  std::vector<QString> messages_;
  std::vector<QString> popups_;
  bool serviceStopped_ = false;
  runtime::Services saved_;
  MessageBoxRunner previousRunner_;
};

// Each step starts at the width the step before it left, so the order of the table matters.
TEST_F(MainWindowLife, TheThinBarTogglesThePanelBothWaysAlsoFromAWidthTheUserChose) {
  auto* toggle = Find<QPushButton>(window(), "按钮2");
  ASSERT_NE(toggle, nullptr);
  const int height = model().Geometry().height;
  // Events are processed after the click so that the resize has reached both widget and model
  // before they are compared.
  const auto click = [&] {
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  struct Step {
    const char* what;
    int widthBefore;
    int widthAfter;
    int toggleX;
  };
  // The toggle keeps 13 pixels from the right edge of the model's width: 810 - 13 = 797 and 360 -
  // 13 = 347.
  const Step steps[] = {
      {"the compact start widens", 360, 810, 797},
      {"the wide panel narrows", 810, 360, 347},
      {"and widens again", 360, 810, 797},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(model().Geometry().width, step.widthBefore);
    ASSERT_EQ(ShownWidth(), step.widthBefore);
    click();
    EXPECT_EQ(model().Geometry().width, step.widthAfter);
    EXPECT_EQ(ShownWidth(), step.widthAfter);
    EXPECT_EQ(model().Geometry().height, height) << "the height stays";
    EXPECT_EQ(model().panelToggle.Geometry().x, step.toggleX);
    EXPECT_EQ(toggle->x(), step.toggleX);
    EXPECT_EQ(toggle->geometry().size(), QSize(6, 112));
  }

  // The user drags the window to 500 pixels: any width but 360 narrows.
  window()->resize(500 - WindowView::kFrameWidth, window()->height());
  // The model learns of a resize made on the widget through events, so they must run before its
  // width is read.
  QCoreApplication::processEvents();
  ASSERT_EQ(model().Geometry().width, 500);
  click();
  EXPECT_EQ(model().Geometry().width, 360);
  EXPECT_EQ(ShownWidth(), 360);
  EXPECT_EQ(toggle->x(), 347);
}

// Hiding must leave the model open and its timers running; otherwise the tray could not bring back
// a window that is still up to date.
TEST_F(MainWindowLife, TheCloseBoxHidesToTheTrayAndEverythingKeepsRunning) {
  ASSERT_TRUE(model().stove.stoveTimer.Running()) << "the login read the stoves";
  int selfRefreshTicks = 0, stoveTicks = 0;
  model().info.selfRefreshTimer.tick.Connect([&] { ++selfRefreshTicks; });
  model().stove.stoveTimer.tick.Connect([&] { ++stoveTicks; });

  // QWidget::close returns false when the close event was ignored, which is how a refusal shows.
  EXPECT_FALSE(window()->close()) << "the close is refused";
  EXPECT_FALSE(model().Visible());
  EXPECT_FALSE(window()->isVisible());
  EXPECT_FALSE(model().Closed());
  EXPECT_TRUE(exitCodes_.empty());

  // Two ticks from each timer show that it repeats, where a single one might have been due already
  // when the window was hidden.
  EXPECT_TRUE(testing::RunEventsUntil([&] { return selfRefreshTicks >= 2 && stoveTicks >= 2; }))
      << "timers tick on while the window is hidden";
  EXPECT_FALSE(window()->isVisible());
  EXPECT_TRUE(exitCodes_.empty());

  // The tray's show gesture brings it back as it was.
  const ui::Rect geometry = model().Geometry();
  client_->TrayAction(TrayIcon::kShowCode);
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(model().Geometry(), geometry);
}

TEST_F(MainWindowLife, TrayGesturesShowTheWindowOrPopUpTheMenuAndNothingElse) {
  TrayIcon tray;
  // Wires the tray to the client, so the whole path from Qt's gesture through the tray's code to
  // the window is tested.
  tray.activated.Connect([this](int code) { client_->TrayAction(code); });
  struct Case {
    QSystemTrayIcon::ActivationReason gesture;
    bool shows;
    bool popsUpMenu;
  };
  const Case cases[] = {
      {QSystemTrayIcon::Trigger, true, false},       {QSystemTrayIcon::DoubleClick, true, false},
      {QSystemTrayIcon::Context, false, true},       {QSystemTrayIcon::MiddleClick, false, false},
      {QSystemTrayIcon::Unknown, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.gesture));
    // Hiding the window and clearing the record first makes each result come from this gesture
    // alone.
    model().Hide();
    popups_.clear();
    // Emits Qt's own signal directly, so the test needs no system tray on the desktop.
    emit tray.QtIcon().activated(c.gesture);
    EXPECT_EQ(window()->isVisible(), c.shows);
    EXPECT_EQ(popups_, c.popsUpMenu ? std::vector<QString>{Q("菜单(C)")} : std::vector<QString>{});
  }
  // Codes the tray never gives do nothing either.
  for (const int code : {0, 1, 4, 5}) {
    model().Hide();
    client_->TrayAction(code);
    EXPECT_FALSE(window()->isVisible()) << code;
  }
  // The last gesture above left the list empty, so this covers the four codes of the second loop.
  EXPECT_TRUE(popups_.empty());
}

TEST_F(MainWindowLife, ShowHideAndSettingsOfTheMenu) {
  // Triggering the action works whether or not the window is visible, which is why 显示 can be
  // chosen below while it is hidden.
  ChooseFromMenuBar("隐藏");
  EXPECT_FALSE(window()->isVisible());
  ChooseFromMenuBar("显示");
  EXPECT_TRUE(window()->isVisible());

  const std::string log = model().info.activityLog.Text();
  const ui::Rect geometry = model().Geometry();
  ChooseFromMenuBar("设置");
  QCoreApplication::processEvents();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_EQ(model().Geometry(), geometry);
  EXPECT_EQ(model().info.activityLog.Text(), log);
  const QWidgetList windows = QApplication::topLevelWidgets();
  // Counts visible top-level widgets apart from menus; the one expected is the main window itself.
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](QWidget* w) { return w->isVisible() && !qobject_cast<QMenu*>(w); }),
            1)
      << "no window opens";
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(exitCodes_.empty());
}

TEST_F(MainWindowLife, LoggingInAgainOpensALoginWindowThatIsNeitherModalNorOwned) {
  ChooseFromMenuBar("重新登录");
  ui::LoginWindow* login = client_->LoginWindow();
  ASSERT_NE(login, nullptr);
  WindowView* loginView = FindView(*login);
  ASSERT_NE(loginView, nullptr);
  ASSERT_TRUE(testing::RunEventsUntil([&] { return loginView->Widget()->isVisible(); }));
  EXPECT_EQ(loginView->Widget()->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window stays usable";
  // The native handle may not exist yet, in which case there is no transient parent either, so
  // both cases pass.
  const QWindow* handle = loginView->Widget()->windowHandle();
  EXPECT_TRUE(handle == nullptr || handle->transientParent() == nullptr) << "no owner";
  EXPECT_TRUE(window()->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(loginView->Widget(), "编辑框验证码") == nullptr);
}

TEST_F(MainWindowLife, QuitEndsTheProcessWithCodeZeroEvenWithALoginWindowOpen) {
  ChooseFromMenuBar("重新登录");
  ui::LoginWindow* login = client_->LoginWindow();
  ASSERT_NE(login, nullptr);
  ASSERT_NE(FindView(*login), nullptr);

  ChooseFromMenuBar("退出");
  // Comparing the whole list also proves that the exit was asked for exactly once.
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  EXPECT_TRUE(model().Closed());
  EXPECT_TRUE(serviceStopped_) << "the process-end clean-up ran";
  EXPECT_EQ(FindView(client_->Window()), nullptr) << "every view was released";
  EXPECT_EQ(FindView(*login), nullptr);
}

TEST_F(MainWindowLife, LoggingInAgainAsAnotherAccountSwitchesAtOnceAndBringsOnlyItsSettings) {
  const std::string avatar = model().info.avatar.Picture();
  // An empty picture would make the later comparison pass without proving anything.
  ASSERT_FALSE(avatar.empty());
  // Lists files and folders relative to the data directory, sorted because directory iteration has
  // no fixed order.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      names.push_back(std::filesystem::relative(entry.path(), dir_.Path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> filesBefore = entries();
  const std::string offered = client_->OfferedVersion();
  const int themes = model().stove.recipeThemeChooser.Count();

  ChooseFromMenuBar("重新登录");
  WindowView* loginView = FindView(*client_->LoginWindow());
  ASSERT_NE(loginView, nullptr);
  QWidget* login = loginView->Widget();
  // Account and password come before the captcha, since its last character sends the login.
  QTest::keyClicks(Find<QComboBox>(login, "组合框QQ账号")->lineEdit(), "10002");
  QTest::keyClicks(Find<QLineEdit>(login, "编辑框QQ密码"), "other");
  QTest::keyClicks(Find<QLineEdit>(login, "编辑框验证码"), kCode);
  ASSERT_TRUE(client_->LoginWindow()->Closed()) << "the fourth character logged in";
  EXPECT_TRUE(messages_.empty());

  // The login-success reads ran for the new account...
  EXPECT_EQ(client_->State().session.qq, "10002");
  EXPECT_NE(model().info.nickLabel.Caption().find("(10002)"), std::string::npos);
  EXPECT_EQ(model().boxes.exchangeBoxList.RowCount(), client_->State().profile.slotnu);
  EXPECT_EQ(model().market.marketList.RowCount(), 20);
  EXPECT_GT(model().stove.stoveList.RowCount(), 0);
  // ...the new account's own folder and default settings, which its automation and both settings
  // pages use from now on...
  std::vector<std::string> expectedFiles = filesBefore;
  // The folder and the file in it are separate entries in the recursive listing, so both are
  // expected.
  expectedFiles.insert(expectedFiles.end(), {"10002", "10002/config.ini"});
  std::sort(expectedFiles.begin(), expectedFiles.end());
  EXPECT_EQ(entries(), expectedFiles);
  EXPECT_EQ(client_->Context().settings->Path(), dir_.Path() / "10002" / "config.ini");
  // ...and nothing else of the start-up steps: no avatar, no version check, no second catalogue.
  EXPECT_EQ(model().info.avatar.Picture(), avatar) << "the start-up account's avatar stays";
  EXPECT_EQ(client_->OfferedVersion(), offered);
  EXPECT_EQ(model().stove.recipeThemeChooser.Count(), themes);

  // Game requests go out for the new account from now on.
  ASSERT_TRUE(Control("/test/money", "qq=10002&money=4321"));
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=1234"));
  model().boxes.exchangeBoxMenu.Choose("刷新换卡箱");
  EXPECT_EQ(model().info.moneyLabel.Caption(), "4321");
}

}  // namespace
}  // namespace tallowby::ui::qt
