// SPDX-License-Identifier: GPL-3.0-or-later
// The login window's view: every control in its place, and the gestures that reach the model.
#include "ui/qt/window_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui_test_support.h"
#include "ui/login_window.h"
#include "ui/qt/picture_widget.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Gb;
using testing::Q;

// Each test gets its own login model with a view bound to it, changes one side and reads the
// other: input goes to widgets found by object name under window(), and model calls are checked in
// what those widgets show. The model is declared before the view because the view is built from
// it, and so it is also destroyed after it. Nothing is on screen until a test calls view.Show().
class LoginViewTest : public ::testing::Test {
 protected:
  LoginWindow model;
  WindowView view{model};
  QWidget* window() const { return view.Widget(); }
};

// One row of the expected layout. A null caption means the control has no fixed text to compare;
// rect is in the coordinates of the control's parent.
struct Placed {
  const char* name;
  const char* kind;  // Qt class the control shows as
  const char* caption;
  QRect rect;
};

TEST_F(LoginViewTest, EveryControlHasItsNameCaptionAndDesignedPlace) {
  // The rectangles count from the group box, not the window: 按钮1 at (13, 104) in a box at (7, 6)
  // lies at (20, 110) in the client area.
  const Placed controls[] = {
      {"标签QQ账号", "QLabel", "QQ帐号", {9, 17, 40, 20}},
      {"组合框QQ账号", "QComboBox", nullptr, {53, 18, 140, 20}},
      {"标签QQ密码", "QLabel", "QQ密码", {9, 49, 40, 20}},
      {"编辑框QQ密码", "QLineEdit", nullptr, {53, 48, 140, 20}},
      {"保存帐号框", "QCheckBox", "保存帐号", {201, 47, 80, 24}},
      {"标签QQ验证码", "QLabel", "验证码", {9, 78, 40, 20}},
      {"编辑框验证码", "QLineEdit", nullptr, {53, 78, 76, 20}},
      {"画板验证码", "QLabel", nullptr, {169, 78, 112, 48}},
      {"按钮1", "QPushButton", "登录", {13, 104, 60, 24}},
      {"按钮2", "QPushButton", "退出", {88, 104, 60, 24}},
      {"登陆按钮", "QPushButton", "清空", {205, 16, 60, 24}},
  };
  auto* frame = Find<QGroupBox>(window(), "分组框2");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->geometry(), QRect(7, 6, 297, 144));
  EXPECT_EQ(frame->parentWidget(), window()->findChild<QWidget*>(QStringLiteral("clientArea")));

  for (const Placed& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = Find<QWidget>(window(), c.name);
    ASSERT_NE(widget, nullptr);
    // inherits() also accepts subclasses, so the captcha's PictureWidget passes as a QLabel.
    EXPECT_TRUE(widget->inherits(c.kind));
    EXPECT_EQ(widget->parentWidget(), frame);
    EXPECT_EQ(widget->geometry(), c.rect);
    // The window is never shown here, so isVisible() would be false for every control; isHidden()
    // tells whether the control itself was hidden.
    EXPECT_FALSE(widget->isHidden());
    if (!c.caption) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), Q(c.caption));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), Q(c.caption));
    } else {
      ADD_FAILURE() << "no caption shown";
    }
  }
}

TEST_F(LoginViewTest, TheWindowIsTheDesignedSizeLessTheFrame) {
  EXPECT_EQ(window()->objectName(), Q("LoginWindow"));
  EXPECT_EQ(window()->windowTitle(), Q("QQTallowby魔法卡片登录    Orvelle制作"));
  // The designed 315 x 187 includes the title bar and borders, while QWidget::size() leaves them
  // out, hence the subtraction.
  EXPECT_EQ(window()->size(), QSize(315 - WindowView::kFrameWidth, 187 - WindowView::kFrameHeight));
  EXPECT_EQ(window()->pos(), QPoint(50, 50));
  EXPECT_FALSE(window()->isVisible()) << "a view appears only when it is opened";
}

TEST_F(LoginViewTest, ThePasswordIsMasked) {
  EXPECT_EQ(Find<QLineEdit>(window(), "编辑框QQ密码")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>(window(), "编辑框验证码")->echoMode(), QLineEdit::Normal);
}

TEST_F(LoginViewTest, TypingIntoTheCodeBoxUpdatesTheModel) {
  auto* code = Find<QLineEdit>(window(), "编辑框验证码");
  int changes = 0;
  model.code.textChanged.Connect([&] { ++changes; });
  QTest::keyClicks(code, QStringLiteral("ab12"));
  EXPECT_EQ(model.code.Text(), "ab12");
  // One change for each key, so four for "ab12".
  EXPECT_EQ(changes, 4);
  // The widget holds Unicode and the model the bytes that Gb() gives, so a non-ASCII character
  // checks the conversion on the way in.
  code->insert(Q("验"));
  EXPECT_EQ(model.code.Text(), "ab12" + Gb("验"));
}

// QLineEdit::setText() moves the caret to the end, so a model that wrote each edit back into the
// box would disturb typing in the middle of a text.
TEST_F(LoginViewTest, TheModelsEchoOfAnEditLeavesTheCaretAlone) {
  auto* code = Find<QLineEdit>(window(), "编辑框验证码");
  QTest::keyClicks(code, QStringLiteral("ab"));
  code->setCursorPosition(0);
  // The key goes in at caret position 0, so "ab" becomes "xab" and not "abx".
  QTest::keyClicks(code, QStringLiteral("x"));
  EXPECT_EQ(code->text(), QStringLiteral("xab"));
  EXPECT_EQ(model.code.Text(), "xab");
}

TEST_F(LoginViewTest, ModelTextsShowInTheWidgets) {
  model.password.SetText("secret");
  model.login.SetCaption(Gb("登录中"));
  EXPECT_EQ(Find<QLineEdit>(window(), "编辑框QQ密码")->text(), QStringLiteral("secret"));
  EXPECT_EQ(Find<QPushButton>(window(), "按钮1")->text(), Q("登录中"));
  // Connected after the first SetText(), so the count covers just the change to "other".
  int changes = 0;
  model.password.textChanged.Connect([&] { ++changes; });
  model.password.SetText("other");
  EXPECT_EQ(changes, 1) << "showing a model text must not write it back";
}

TEST_F(LoginViewTest, ClickingTheLoginButtonRaisesClicked) {
  int clicks = 0;
  model.login.clicked.Connect([&] { ++clicks; });
  QTest::mouseClick(Find<QPushButton>(window(), "按钮1"), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(LoginViewTest, TheSaveBoxFollowsTheUserAndTheModel) {
  auto* box = Find<QCheckBox>(window(), "保存帐号框");
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(model.saveAccount.Checked());
  model.saveAccount.SetChecked(false);
  EXPECT_FALSE(box->isChecked());
}

TEST_F(LoginViewTest, ChoosingASavedAccountFillsThePasswordThroughTheModel) {
  auto* accounts = Find<QComboBox>(window(), "组合框QQ账号");
  model.account.AddItem("10001");
  model.account.AddItem("10002");
  EXPECT_EQ(accounts->count(), 2);
  EXPECT_EQ(accounts->currentText(), QString()) << "filling the list chooses nothing";
  model.account.itemChosen.Connect([&] { model.password.SetText("pw-of-" + model.account.Text()); });

  // No item is current at first, so the first Down chooses row 0 and the second row 1. The handler
  // runs for each choice and reads the account's text, which must therefore be updated before
  // itemChosen is raised; the password ends as that of 10002.
  accounts->setFocus();
  QTest::keyClick(accounts, Qt::Key_Down);
  QTest::keyClick(accounts, Qt::Key_Down);
  EXPECT_EQ(model.account.CurrentIndex(), 1);
  EXPECT_EQ(model.account.Text(), "10002");
  EXPECT_EQ(Find<QLineEdit>(window(), "编辑框QQ密码")->text(), QStringLiteral("pw-of-10002"));
}

// Typed text is no choice: the index stays -1, itemChosen is not raised and "777" is not added to
// the list.
TEST_F(LoginViewTest, TypingAnAccountSetsTheEditTextOnly) {
  auto* accounts = Find<QComboBox>(window(), "组合框QQ账号");
  model.account.AddItem("10001");
  int chosen = 0;
  model.account.itemChosen.Connect([&] { ++chosen; });
  QTest::keyClicks(accounts->lineEdit(), QStringLiteral("777"));
  EXPECT_EQ(model.account.Text(), "777");
  EXPECT_EQ(model.account.CurrentIndex(), -1);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(accounts->count(), 1);
}

// Two saved accounts; a chosen item fills the password box as the login window does.
class SavedAccountsTest : public LoginViewTest {
 protected:
  // The window has to be shown and active, because Qt gives keyboard focus only within the active
  // window; the tests that end an edit by moving the focus depend on it.
  void SetUp() override {
    model.account.AddItem("10001");
    model.account.AddItem("20002");
    model.account.itemChosen.Connect([&] {
      ++chosen;
      model.password.SetText("pw-of-" + model.account.Text());
    });
    view.Show();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    accounts()->setFocus();
  }
  QComboBox* accounts() const { return Find<QComboBox>(window(), "组合框QQ账号"); }
  QLineEdit* password() const { return Find<QLineEdit>(window(), "编辑框QQ密码"); }

  int chosen = 0;
};

// An editable QComboBox by default completes typed text inline and, when the edit ends, selects a
// matching item, or on Return adds a new one. Here none of that may happen, since choosing an item
// would overwrite the password.
TEST_F(SavedAccountsTest, ATypedNumberStaysAsTypedAndFillsNothingWhenTheEditEnds) {
  const struct {
    const char* typed;
    bool pressReturn;  // else the edit ends only by the focus leaving
  } cases[] = {
      {"2000", false},   // the start of a saved number is not completed to it
      {"2000", true},
      {"20002", false},  // a saved number typed in full is not a pick
      {"20002", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.pressReturn ? " + Return" : ""));
    accounts()->setFocus();
    // The cases share one window, so the last text must go first; otherwise the second "2000"
    // would make "20002000". The count and the password are not reset: they must stay 0 and empty
    // through all cases.
    accounts()->lineEdit()->clear();
    QTest::keyClicks(accounts()->lineEdit(), QString::fromUtf8(c.typed));
    // Checked before the edit ends, to catch "2000" being completed to "20002" while typing.
    EXPECT_EQ(accounts()->currentText().toStdString(), c.typed);
    if (c.pressReturn) QTest::keyClick(accounts(), Qt::Key_Return);
    password()->setFocus();
    // If the focus had not left, the edit would still be open and the checks below would prove
    // nothing.
    ASSERT_FALSE(accounts()->hasFocus());
    EXPECT_EQ(model.account.Text(), c.typed);
    EXPECT_EQ(model.account.CurrentIndex(), -1);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(password()->text().toStdString(), "");
  }
}

TEST_F(SavedAccountsTest, PickingFromTheListChoosesTheItemAndFillsThePassword) {
  QTest::keyClicks(accounts()->lineEdit(), QStringLiteral("2000"));
  accounts()->showPopup();
  EXPECT_EQ(chosen, 0) << "opening the list chooses nothing";
  QAbstractItemView* list = accounts()->view();
  ASSERT_TRUE(list->isVisible());
  // Row 1 is "20002". visualRect() answers in viewport coordinates, so the click goes to the
  // viewport and not to the list itself.
  const QRect item = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(model.account.CurrentIndex(), 1);
  EXPECT_EQ(model.account.Text(), "20002");
  EXPECT_EQ(password()->text().toStdString(), "pw-of-20002");
}

TEST_F(LoginViewTest, TheComboShowsTheModelsItemsChoiceAndText) {
  auto* accounts = Find<QComboBox>(window(), "组合框QQ账号");
  model.account.SetText("typed");
  for (const char* item : {"10001", "10002", "10003"}) model.account.AddItem(item);
  // QComboBox by itself makes the first item put into an empty list current, which would replace
  // "typed" with "10001".
  EXPECT_EQ(accounts->currentIndex(), -1);
  EXPECT_EQ(accounts->currentText(), QStringLiteral("typed"));
  model.account.SetCurrentIndex(1);
  EXPECT_EQ(accounts->currentIndex(), 1);
  EXPECT_EQ(accounts->currentText(), QStringLiteral("10002"));
  // The text outlives the item it came from: "10002" stays in the edit and in the model when the
  // list is emptied, and adding 小号 afterwards does not replace it.
  model.account.Clear();
  EXPECT_EQ(accounts->count(), 0);
  EXPECT_EQ(accounts->currentText(), QStringLiteral("10002")) << "clearing the list keeps the edit text";
  model.account.AddItem(Gb("小号"));
  EXPECT_EQ(accounts->itemText(0), Q("小号"));
  EXPECT_EQ(model.account.Text(), "10002");
}

TEST_F(LoginViewTest, ARefusedCloseKeepsTheWindow) {
  // The handler refuses through the reference it is given; close() then returns false, and the
  // model stays open and bound to the view.
  model.closeRequested.Connect([](bool& refuse) { refuse = true; });
  view.Show();
  EXPECT_FALSE(window()->close());
  EXPECT_TRUE(window()->isVisible());
  EXPECT_FALSE(model.Closed());
  EXPECT_EQ(view.Model(), &model);
}

// The user's close travels from the widget to the model, and the view then lets go of it. The
// model object lives on in the fixture, so a late SetText() is valid but no longer reaches the
// widget.
TEST_F(LoginViewTest, AnAcceptedCloseClosesTheModelOnce) {
  int destroying = 0;
  model.aboutToBeDestroyed.Connect([&] { ++destroying; });
  view.Show();
  EXPECT_TRUE(window()->close());
  EXPECT_TRUE(model.Closed());
  EXPECT_EQ(destroying, 1);
  EXPECT_FALSE(window()->isVisible());
  EXPECT_EQ(view.Model(), nullptr);
  model.code.SetText("late");
  EXPECT_EQ(Find<QLineEdit>(window(), "编辑框验证码")->text(), QString()) << "a closed window's view is detached";
}

// The opposite direction: the model closes first. The flag is read with no event loop run in
// between, so detached must be raised before Close() returns.
TEST_F(LoginViewTest, ClosingTheModelClosesTheWidget) {
  bool detached = false;
  QObject::connect(&view, &WindowView::detached, [&] { detached = true; });
  view.Show();
  model.Close();
  EXPECT_FALSE(window()->isVisible());
  EXPECT_TRUE(detached);
}

TEST_F(LoginViewTest, HidingAndShowingTheModelHidesAndShowsTheWindow) {
  view.Show();
  model.Hide();
  EXPECT_FALSE(window()->isVisible());
  model.Show();
  EXPECT_TRUE(window()->isVisible());
  model.SetCaption(Gb("新标题"));
  EXPECT_EQ(window()->windowTitle(), Q("新标题"));
  model.Hide();
  // Maximizing a hidden window also shows it again.
  model.Maximize();
  EXPECT_TRUE(window()->isVisible());
  EXPECT_TRUE(window()->windowState() & Qt::WindowMaximized);
}

// Encodes a plain picture in memory, so the test needs no image file. The buffer writes straight
// into bytes and must be open before save().
QByteArray PngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(LoginViewTest, TheCaptchaCanvasShowsItsPictureAndAnswersTheLeftButton) {
  auto* canvas = Find<PictureWidget>(window(), "画板验证码");
  ASSERT_NE(canvas, nullptr);
  EXPECT_FALSE(canvas->HasImage());
  const QByteArray png = PngBytes(60, 20);
  // The length is passed because PNG data contains zero bytes; built from the pointer alone, the
  // string would end at the first one.
  model.captcha.SetPicture(std::string(png.constData(), static_cast<std::size_t>(png.size())));
  ASSERT_TRUE(canvas->HasImage());
  // The picture keeps its own 60 x 20 pixels although the canvas is 112 x 48.
  EXPECT_EQ(canvas->pixmap().size(), QSize(60, 20));
  // Data that cannot be decoded clears the canvas instead of leaving the previous picture.
  model.captcha.SetPicture("not an image");
  EXPECT_FALSE(canvas->HasImage());

  int presses = 0;
  model.captcha.leftButtonPressed.Connect([&] { ++presses; });
  // The right button goes first and must not count, so the two clicks give one press.
  QTest::mouseClick(canvas, Qt::RightButton);
  QTest::mouseClick(canvas, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace tallowby::ui::qt
