// SPDX-License-Identifier: GPL-3.0-or-later
// Control kinds in a window of their own: log, timer, tabs, progress, visibility, custom widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "gui_test_support.h"
#include "ui/qt/bar_chart_widget.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Gb;
using testing::Q;

// A control kind the built-in bindings do not know.
class Gauge : public Control {
 public:
  using Control::Control;
};

// One window with a control of each kind under test. The Chinese names given to the controls are
// what the tests pass to Find to reach the matching widgets.
class SampleWindow : public Window {
 public:
  SampleWindow() : Window("SampleWindow", {10, 20, 400, 300}) {
    // Both pages are added before any control is registered on page 0 or 1. The controls are
    // declared further down but are already constructed when this body runs.
    tabs.AddPage(Gb("第一页"));
    tabs.AddPage(Gb("第二页"));
    Register(log);
    Register(timer);
    Register(progress);
    Register(tabs);
    Register(firstPageButton, &tabs, 0);
    Register(secondPageLabel, &tabs, 1);
    Register(gauge);
    Register(chart);
    Register(coins);
    // The box accepts digits only, five at most; a limit of 0 would make it an ordinary box again.
    coins.SetDigitsOnly(5);
  }
  EditBox log{"日志", {5, 5, 200, 60}, EditBox::Kind::MultiLine};
  Timer timer{"时钟"};
  ProgressBar progress{"进度条", {5, 70, 200, 16}};
  TabControl tabs{"选择夹", {5, 90, 300, 150}};
  // Place within the tab control, not within the page, although the widget becomes a child of the
  // page.
  Button firstPageButton{"按钮", {10, 30, 60, 24}};
  Label secondPageLabel{"标签", {20, 40, 100, 20}, Gb("第二页的标签")};
  Gauge gauge{"仪表", {320, 5, 40, 40}};
  BarChart chart{"图表", {210, 5, 180, 80}};
  EditBox coins{"金币", {210, 90, 80, 22}};
};

class ControlsViewTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture is built, so the factory is already known when a WindowView
  // creates the Gauge's widget.
  static void SetUpTestSuite() {
    AddWidgetFactory([](Control& control, QWidget* parent) -> QWidget* {
      // Returning nullptr declines a control, so this factory answers for Gauge alone.
      if (!dynamic_cast<Gauge*>(&control)) return nullptr;
      return new QProgressBar(parent);
    });
  }
  // The model is declared before the view that is built on it, and so outlives it.
  SampleWindow model;
  WindowView view{model};
  QWidget* window() const { return view.Widget(); }
};

TEST_F(ControlsViewTest, TheLogAppendsWithoutResettingAndStaysAtTheEnd) {
  auto* log = Find<QPlainTextEdit>(window(), "日志");
  ASSERT_NE(log, nullptr);
  view.Show();
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    const std::string line = "[12:00:0" + std::to_string(i % 10) + "]" + Gb("炼卡") + "\r\n";
    model.log.Append(line);
    expected += line;
  }
  EXPECT_EQ(model.log.Text(), expected) << "showing appends must not write the text back";
  // 60 lines, plus the empty block after the last line break.
  EXPECT_EQ(log->blockCount(), 61);
  EXPECT_EQ(log->document()->findBlockByNumber(0).text(), Q("[12:00:00]炼卡"));
  // Without this check the next one could pass on a log too short to scroll, where value and
  // maximum are both 0.
  EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(ControlsViewTest, ALogAtItsLineLimitDropsTheSameLinesFromTheView) {
  auto* log = Find<QPlainTextEdit>(window(), "日志");
  ASSERT_NE(log, nullptr);
  view.Show();
  model.log.SetMaxLines(50);
  for (int i = 0; i < 120; ++i) model.log.Append("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(log->blockCount(), 51);  // 50 lines and the empty one after the last line break
  EXPECT_EQ(log->document()->findBlockByNumber(0).text(), QStringLiteral("line 70"));
  EXPECT_EQ(log->document()->findBlockByNumber(49).text(), QStringLiteral("line 119"));
  // The widget separates lines with a bare line feed and the model with CR LF, so the view's text
  // is converted before comparing.
  EXPECT_EQ(ToGbLines(log->toPlainText()), model.log.Text()) << "view and model hold the same lines";
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

TEST_F(ControlsViewTest, ATypedLogKeepsWindowsLineBreaksInTheModel) {
  auto* log = Find<QPlainTextEdit>(window(), "日志");
  model.log.SetText("a\r\nb");
  EXPECT_EQ(log->toPlainText(), QStringLiteral("a\nb"));
  // Typing goes in at the cursor, so it is moved behind the b first.
  log->moveCursor(QTextCursor::End);
  QTest::keyClick(log, Qt::Key_Return);
  QTest::keyClicks(log, QStringLiteral("c"));
  EXPECT_EQ(model.log.Text(), "a\r\nb\r\nc");
  // Append adds no line break of its own, so the text brings one along to start a new line.
  model.log.Append("\r\nd");
  EXPECT_EQ(log->toPlainText(), QStringLiteral("a\nb\nc\nd"));
}

TEST_F(ControlsViewTest, ANumberBoxTakesOnlyDigitsFromTheKeyboard) {
  auto* edit = Find<QLineEdit>(window(), "金币");
  ASSERT_NE(edit, nullptr);
  view.Show();
  edit->setFocus();
  // The letter, the minus and the space are dropped key by key, which leaves 123.
  QTest::keyClicks(edit, QStringLiteral("1a-2 3"));
  EXPECT_EQ(edit->text(), QStringLiteral("123"));
  EXPECT_EQ(model.coins.Text(), "123");
  // Two places are left after 123, so 4 and 5 are taken and the other keys have no effect.
  QTest::keyClicks(edit, QStringLiteral("456789"));
  EXPECT_EQ(edit->text(), QStringLiteral("12345")) << "no more than its digits";
  EXPECT_EQ(model.coins.Text(), "12345");
  // Text set from the program is filtered as well: the x is gone from what the box shows.
  model.coins.SetText("9x8");
  EXPECT_EQ(edit->text(), QStringLiteral("98"));

  model.coins.SetDigitsOnly(0);
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("ab"));
  EXPECT_EQ(model.coins.Text(), "ab") << "an ordinary box again";
}

TEST_F(ControlsViewTest, ATimerRunsOnlyWhileItsIntervalIsAboveZero) {
  QTimer* timer = view.TimerFor(model.timer);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer, Find<QTimer>(window(), "时钟"));
  EXPECT_FALSE(timer->isActive());
  model.timer.SetInterval(1000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  model.timer.SetInterval(0);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(ControlsViewTest, TheQtTimerTicksTheModel) {
  int ticks = 0;
  model.timer.tick.Connect([&] {
    // Stops the timer from inside its own tick, the case in which a view could easily miss the
    // change.
    if (++ticks == 2) model.timer.SetInterval(0);
  });
  model.timer.SetInterval(1);
  EXPECT_TRUE(testing::RunEventsUntil([&] { return ticks >= 2; }));
  EXPECT_FALSE(view.TimerFor(model.timer)->isActive()) << "a handler that stops its timer stops the Qt timer";
  // One more round of events: a timeout still on its way would raise the count to 3.
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, 2);
}

TEST_F(ControlsViewTest, TheProgressBarShowsThePosition) {
  auto* bar = Find<QProgressBar>(window(), "进度条");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  model.progress.SetPosition(42);
  EXPECT_EQ(bar->value(), 42);
  // A position above the maximum is shown as 100.
  model.progress.SetPosition(250);
  EXPECT_EQ(bar->value(), 100);
}

TEST_F(ControlsViewTest, TheBarChartShowsItsBarsAndAClickPicksOne) {
  auto* chart = Find<BarChartWidget>(window(), "图表");
  model.chart.SetBars({{Gb("甲"), 3, 10}, {Gb("乙"), 10, 10}, {Gb("丙"), 0, 4}});
  EXPECT_EQ(chart->BarCount(), 3);
  int picked = -1;
  // Scoped because the handler writes to a local variable; the connection ends before picked does.
  runtime::ScopedConnection pick = model.chart.picked.Connect([&](int index) { picked = index; });
  // Three pixels into the second row, which is index 1.
  QTest::mouseClick(chart->widget(), Qt::LeftButton, {}, QPoint(20, BarChartWidget::kRowHeight + 3));
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(model.chart.Selected(), 1);
  EXPECT_EQ(chart->Selected(), 1);
  // Reset first, so that the check below cannot pass or fail on the earlier pick.
  picked = -1;
  // Three bars fill rows 0 to 2, so this point lies in a fourth row that has no bar.
  QTest::mouseClick(chart->widget(), Qt::LeftButton, {}, QPoint(20, BarChartWidget::kRowHeight * 3 + 3));
  EXPECT_EQ(picked, -1) << "below the last bar";
  model.chart.SetBars({});
  EXPECT_EQ(chart->BarCount(), 0);
  // Removing the bars also drops the selection, since index 1 would no longer name a bar.
  EXPECT_EQ(chart->Selected(), -1);
}

TEST_F(ControlsViewTest, PageChildrenSitOnTheirPagesAtTheDesignedPlaceInTheTabControl) {
  auto* tabs = Find<QTabWidget>(window(), "选择夹");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), Q("第二页"));
  auto* button = Find<QPushButton>(window(), "按钮");
  auto* label = Find<QLabel>(window(), "标签");
  EXPECT_EQ(button->parentWidget(), tabs->widget(0));
  EXPECT_EQ(label->parentWidget(), tabs->widget(1));
  EXPECT_EQ(label->text(), Q("第二页的标签"));
  view.Show();
  // The second page is brought to the front and events are run, so that its layout is settled
  // before positions are measured.
  tabs->setCurrentIndex(1);
  QCoreApplication::processEvents();
  // Measured against the tab control, the places equal the designed ones. As the widgets' parent
  // is the page, the view has to allow for where the page lies inside the control.
  EXPECT_EQ(testing::RectIn(button, tabs), QRect(10, 30, 60, 24));
  EXPECT_EQ(testing::RectIn(label, tabs), QRect(20, 40, 100, 20));
}

TEST_F(ControlsViewTest, PagesChangeBothWays) {
  auto* tabs = Find<QTabWidget>(window(), "选择夹");
  std::vector<int> pages;
  model.tabs.pageChanged.Connect([&](int page) { pages.push_back(page); });
  tabs->setCurrentIndex(1);
  EXPECT_EQ(model.tabs.CurrentPage(), 1);
  model.tabs.SelectPage(0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // One entry per change. If the view echoed the model's change back, there would be more than
  // two.
  EXPECT_EQ(pages, (std::vector<int>{1, 0}));
}

TEST_F(ControlsViewTest, GeometryAndVisibilityFollowTheModel) {
  auto* bar = Find<QProgressBar>(window(), "进度条");
  model.progress.SetGeometry({7, 8, 90, 10});
  EXPECT_EQ(bar->geometry(), QRect(7, 8, 90, 10));
  model.progress.SetVisible(false);
  // isHidden is used because this test does not show the window: isVisible would be false in both
  // cases.
  EXPECT_TRUE(bar->isHidden());
  model.progress.SetVisible(true);
  EXPECT_FALSE(bar->isHidden());
}

TEST_F(ControlsViewTest, AnUnknownControlKindGetsTheFactorysWidget) {
  auto* gauge = Find<QProgressBar>(window(), "仪表");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge, view.WidgetFor(model.gauge));
  // The factory sets no geometry, so this place comes from the view, as it does for the built-in
  // kinds.
  EXPECT_EQ(gauge->geometry(), QRect(320, 5, 40, 40));
}

TEST_F(ControlsViewTest, TheUsersResizeReachesTheWindowModel) {
  view.Show();
  window()->resize(500, 260);
  // The widget's size excludes the window frame and the model's includes it, so the frame width is
  // added here and taken off again in the other direction. Waiting on events lets the resize
  // arrive.
  EXPECT_TRUE(testing::RunEventsUntil([&] { return model.Geometry().width == 500 + WindowView::kFrameWidth; }));
  EXPECT_EQ(model.Geometry().height, 260 + WindowView::kFrameHeight);
  model.Resize(360, 300);
  EXPECT_TRUE(testing::RunEventsUntil([&] { return window()->width() == 360 - WindowView::kFrameWidth; }));
  // The resize that comes back from the widget must leave the model at the width it asked for.
  EXPECT_EQ(model.Geometry().width, 360);
}

}  // namespace
}  // namespace tallowby::ui::qt
