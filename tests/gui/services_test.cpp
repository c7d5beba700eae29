// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt services: message boxes, modal and non-modal windows, pending events.
#include "ui/qt/qt_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "gui_test_support.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "ui/login_window.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Gb;
using testing::Q;
using runtime::CurrentServices;
using runtime::OpenModal;
using runtime::OpenWindow;
using runtime::PendingEventsHook;
using runtime::ProcessPendingEvents;
using runtime::Services;
using runtime::SetPendingEventsHook;
using runtime::ShowMessage;

// Every test here runs against the real Qt services, installed over a saved copy of the
// process-wide ones. SetUp and TearDown mirror each other, so a test may swap the message box
// runner or leave views open without the next test noticing.
class QtServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy, taken before the install changes the current services; TearDown assigns it back
    // through the same reference.
    saved_ = CurrentServices();
    // The call returns the hook it replaces. Starting from an empty one means that a hook seen by
    // a test came from InstallQtServices.
    savedHook_ = SetPendingEventsHook({});
    InstallQtServices();
  }
  // Views go before the models they show: TearDown runs while the members below are alive.
  void TearDown() override {
    ReleaseAllViews();
    // A test's runner captures its locals by reference, so it must not outlive the test.
    SetMessageBoxRunner({});
    CurrentServices() = saved_;
    SetPendingEventsHook(savedHook_);
  }

  LoginWindow login;
  LoginWindow owner;

 private:
  Services saved_;
  PendingEventsHook savedHook_;
};

// What one message box held, copied out while the box exists.
struct Shown {
  QString title, text;
  int buttons = 0;
  bool ok = false;
};

TEST_F(QtServicesTest, AMessageBoxShowsTheTextWithAnOkButton) {
  std::vector<Shown> shown;
  // The runner is handed the box in place of a user's click, so ShowMessage returns without anyone
  // pressing OK.
  SetMessageBoxRunner([&](QMessageBox& box) {
    shown.push_back({box.windowTitle(), box.text(), static_cast<int>(box.buttons().size()),
                     box.button(QMessageBox::Ok) != nullptr});
  });
  ShowMessage(Gb("添加用户成功"));
  // The message has a Windows line end; the box must show "\n" alone.
  ShowMessage(Gb("第一行\r\n第二行"), Gb("提示"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, Q("添加用户成功"));
  EXPECT_EQ(shown[0].title, QString()) << "no title: none, not the program's name";
  EXPECT_EQ(shown[0].buttons, 1);
  EXPECT_TRUE(shown[0].ok);
  EXPECT_EQ(shown[1].text, Q("第一行\n第二行"));
  EXPECT_EQ(shown[1].title, Q("提示"));
}

TEST_F(QtServicesTest, AShownMessageBoxWithoutATitleHasAnEmptyCaption) {
  // Qt may append the display name to a window's caption. Without a name set, the empty caption
  // expected below would prove nothing.
  ASSERT_FALSE(QApplication::applicationDisplayName().isEmpty());
  struct Caption {
    bool seen = false;
    QString widget, window;
  };
  const auto captionOf = [](const std::string& title) {
    Caption caption;
    // Queued before ShowMessage blocks, the zero timer fires inside the box's own modal loop.
    // Capturing the local by reference works because captionOf cannot return before that loop
    // ends.
    QTimer::singleShot(0, [&caption] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible() && box->windowHandle() != nullptr) {
        // Both titles are kept: the widget's is what was set, the native window's is what the
        // platform is given.
        caption = {true, box->windowTitle(), box->windowHandle()->title()};
      }
      QApplication::closeAllWindows();  // also ends the modal loop when no box was found
    });
    ShowMessage(Gb("添加用户成功"), title);
    return caption;
  };
  const Caption none = captionOf("");
  // Two empty strings would also come from a box that was never found, so this has to hold first.
  ASSERT_TRUE(none.seen);
  EXPECT_EQ(none.widget, QString());
  EXPECT_EQ(none.window, QString());
  const Caption given = captionOf(Gb("提示"));
  ASSERT_TRUE(given.seen);
  EXPECT_EQ(given.widget, Q("提示"));
  EXPECT_EQ(given.window, Q("提示"));
}

TEST_F(QtServicesTest, OpeningModallyWaitsUntilTheWindowIsClosed) {
  bool wasModal = false, wasVisible = false;
  // Runs inside OpenModal's wait, the only time the view can be seen both visible and modal.
  QTimer::singleShot(0, [&] {
    WindowView* view = FindView(login);
    wasVisible = view && view->Widget()->isVisible();
    wasModal = view && view->Widget()->isModal();
    // The click goes from the real button to the model's event, whose handler closes the model,
    // and that ends the wait.
    login.login.clicked.Connect([&] { login.Close(); });
    if (view) view->Widget()->findChild<QPushButton*>(Q("按钮1"))->click();
  });
  OpenModal(login);
  EXPECT_TRUE(login.Closed());
  EXPECT_TRUE(wasVisible);
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(FindView(login), nullptr) << "a closed window's view is released";
}

TEST_F(QtServicesTest, AClosedWindowIsNotOpenedAgain) {
  login.Close();
  // Nothing is queued to close the window, so a modal wait started here would hang the test.
  OpenModal(login);
  OpenWindow(login);
  EXPECT_EQ(FindView(login), nullptr);
  WindowView& view = ViewFor(login);
  EXPECT_EQ(view.Model(), nullptr) << "a view of a closed window starts detached";
}

TEST_F(QtServicesTest, AnOwnerWithoutAViewGetsNoneAndOwnsNothing) {
  // The main window owns the start-up login window before it was ever shown: building its widgets
  // then would only delay the login window.
  OpenWindow(login, &owner);
  EXPECT_EQ(FindView(owner), nullptr);
  ASSERT_NE(FindView(login), nullptr);
  EXPECT_EQ(FindView(login)->Widget()->windowHandle()->transientParent(), nullptr);
  ReleaseView(login);
}

TEST_F(QtServicesTest, OpeningNotModallyShowsOneViewPerWindow) {
  // Unlike in the test above, the owner has a shown view first, so there is a native window to
  // become the transient parent.
  ViewFor(owner).Show();
  OpenWindow(login, &owner);
  WindowView* view = FindView(login);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->Widget()->isVisible());
  EXPECT_FALSE(view->Widget()->isModal());
  ASSERT_NE(view->Widget()->windowHandle(), nullptr);
  EXPECT_EQ(view->Widget()->windowHandle()->transientParent(), FindView(owner)->Widget()->windowHandle());
  // Opening again without an owner must reuse the view; the same pointer proves that no second one
  // was built.
  OpenWindow(login);
  EXPECT_EQ(FindView(login), view);
  ReleaseView(login);
  EXPECT_EQ(FindView(login), nullptr);
}

TEST_F(QtServicesTest, PendingEventsRunInsideTheCallingOperation) {
  bool ran = false;
  // No other loop turns in this test, so the timer can fire only within ProcessPendingEvents.
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessPendingEvents();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tallowby::ui::qt
