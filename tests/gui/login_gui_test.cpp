// SPDX-License-Identifier: GPL-3.0-or-later
// The login window on real widgets against the local game service: typed characters reach the
// login, the close box is refused, and after the login the main window shows the profile.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/client.h"
#include "gui_test_support.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "server/server_options.h"
#include "settings/scratch_dir.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Q;

// Each test gets its own server, client and scratch directory. The services and the message box
// runner are shared by the whole process, so SetUp keeps the previous ones and TearDown puts them
// back.
class LoginGui : public ::testing::Test {
 protected:
  void SetUp() override {
    server::ServerOptions options;
    // A fixed code lets the tests type a right answer, or a wrong one on purpose.
    options.captcha = "K7PX";
    server_ = std::make_unique<server::GameServer>(options);
    ASSERT_TRUE(server_->Start());
    // The port is read after Start, and the hosts are set before the client exists, so its
    // requests go to the local server.
    transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(server_->Port())));
    transport::ClearCookies();
    // The copy is taken before InstallQtServices, and exitProcess is replaced after it, so that
    // quitting is recorded instead of ending the test run.
    saved_ = runtime::CurrentServices();
    InstallQtServices();
    runtime::CurrentServices().exitProcess = [this](int code) { exitCodes_.push_back(code); };
    // Recording the text instead of running the box keeps a modal message from blocking the test.
    previousRunner_ = SetMessageBoxRunner([this](QMessageBox& box) { messages_.push_back(box.text()); });
    client_ = std::make_unique<app::Client>(app::ClientOptions{dir_.Path()});
  }

  void TearDown() override {
    // The views go before the client whose windows they show. The runner and the services hold
    // lambdas that capture this fixture, so they are replaced before it is destroyed.
    ReleaseAllViews();
    client_.reset();
    SetMessageBoxRunner(previousRunner_);
    runtime::CurrentServices() = saved_;
    runtime::SetPendingEventsHook({});
    server_->Stop();
  }

  // Runs `steps` once the modal login window shows, then the creation sequence to its end.
  // (Requests made before the window opens run events too, so the steps wait for the window.)
  bool StartWith(std::function<void(QWidget& login)> steps) {
    // RunCreationSequence does not return while the login window is modal, so the steps run from a
    // timer that fires inside its event loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this, &poll, steps] {
      ui::LoginWindow* model = client_->LoginWindow();
      WindowView* view = model ? FindView(*model) : nullptr;
      if (view == nullptr || !view->Widget()->isVisible()) return;
      // Typing and logging in can run events, so the timer stops first; otherwise the steps could
      // start a second time inside themselves.
      poll.stop();
      steps(*view->Widget());
      // If the steps did not log in, the window is still open; closing it lets RunCreationSequence
      // return.
      if (!model->Closed()) model->Close();
    });
    poll.start();
    return client_->RunCreationSequence();
  }

  static QLineEdit* CodeBox(QWidget& login) { return Find<QLineEdit>(&login, "编辑框验证码"); }

  static void TypeAccount(QWidget& login) {
    // The keys go to the line edit inside the editable combo box.
    QTest::keyClicks(Find<QComboBox>(&login, "组合框QQ账号")->lineEdit(), "10001");
    QTest::keyClicks(Find<QLineEdit>(&login, "编辑框QQ密码"), "secret");
  }

  tallowby::testing::ScratchDir dir_;
  std::unique_ptr<server::GameServer> server_;
  std::unique_ptr<app::Client> client_;
  std::vector<QString> messages_;
  std::vector<int> exitCodes_;
  MessageBoxRunner previousRunner_;
  runtime::Services saved_;
};

TEST_F(LoginGui, TheFourthCodeCharacterLogsInAndTheMainWindowShowsTheProfile) {
  bool openBeforeFourth = false;
  ASSERT_TRUE(StartWith([&](QWidget& login) {
    TypeAccount(login);
    QTest::keyClicks(CodeBox(login), "K7P");
    // Three characters must not start a login, so the state is taken here, before the fourth is
    // typed.
    openBeforeFourth = !client_->LoginWindow()->Closed();
    QTest::keyClicks(CodeBox(login), "X");
  }));
  EXPECT_TRUE(openBeforeFourth);
  EXPECT_TRUE(messages_.empty());

  WindowView& main = ViewFor(client_->Window());
  main.Show();
  const auto& profile = client_->State().profile;
  EXPECT_EQ(Find<QLabel>(main.Widget(), "我的信息金币")->text(), QString::number(profile.money));
  EXPECT_TRUE(Find<QLabel>(main.Widget(), "我的信息名称")->text().endsWith(Q("(10001)")));
  EXPECT_EQ(main.Widget()->windowTitle(),
            QString::fromStdString(text::Gb18030ToUtf8(server::DefaultVersionText())) + Q(" - BY Orvelle[4.18]"));
}

TEST_F(LoginGui, AFifthCharacterDoesNotLogInAgain) {
  ASSERT_TRUE(StartWith([&](QWidget& login) {
    TypeAccount(login);
    // The wrong code's fourth character starts a login, which fails with one message.
    QTest::keyClicks(CodeBox(login), "ABCD");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Q("登陆失败，请检查是否输入正确！"));
    QTest::keyClicks(CodeBox(login), "E");
    EXPECT_EQ(messages_.size(), 1u);
    QTest::keyClick(CodeBox(login), Qt::Key_Backspace);  // back to four characters: a new attempt
    EXPECT_EQ(messages_.size(), 2u);
    // Clearing and retyping reaches four characters once more. This third attempt has the right
    // code and adds no message, so the count stays at 2.
    CodeBox(login)->clear();
    QTest::keyClicks(CodeBox(login), "K7PX");
  }));
  EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(LoginGui, TheCloseBoxIsRefusedAndQuitEnds) {
  EXPECT_FALSE(StartWith([&](QWidget& login) {
    // close() asks the window as its close box does; both widget and model must stay open.
    login.close();
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(client_->LoginWindow()->Closed());
    // The replaced exitProcess records code 0 and returns, so the test goes on and the creation
    // sequence reports false.
    QTest::mouseClick(Find<QWidget>(&login, "按钮2"), Qt::LeftButton);
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
  }));
}

}  // namespace
}  // namespace tallowby::ui::qt
