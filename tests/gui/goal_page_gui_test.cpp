// SPDX-License-Identifier: GPL-3.0-or-later
// The goal on page 套装进度 as the player works it: a bar or the theme chooser picks the theme,
// 开始目标 and 停止目标 reach the engine, the goal's progress is shown as it changes, 保留金币 is
// kept in tallowby.ini as it is typed and 目标卖卡 in config.ini as it is ticked.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "goal/goal_engine.h"
#include "goal/goal_page_controller.h"
#include "goal/goal_settings.h"
#include "gui_test_support.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "stoves/analysis_controller.h"
#include "stoves/stove_area.h"
#include "support/recorded_services.h"
#include "ui/main_window.h"
#include "ui/qt/bar_chart_widget.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using goal::GoalProgress;
using testing::Find;
using testing::Gb;
using testing::Q;

// Serves both as the name of the account's directory and as the account passed to SettingsFile.
constexpr char kQq[] = "10001";

// Binary mode keeps the CR LF line breaks that the tests compare.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Theme 2 龙族 (cards 1-3 sold, 6 refined from them) and theme 3 凤凰 (cards 11 and 12 sold). The
// boxes hold card 11: 凤凰 is the more complete and comes first in the chart, 龙族 second.
class GoalPageGui : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_.SetTheme(2, {Gb("龙族"), "0"});
    catalogue_.SetTheme(3, {Gb("凤凰"), "0"});
    catalogue_.SetTheme(4, {Gb("空套装"), "0"});  // no cards: no goal
    for (int id : {1, 2, 3}) catalogue_.SetCard(id, {"C" + std::to_string(id), "2", "10"});
    catalogue_.SetCard(6, {"C6", "2", "40"});
    catalogue_.SetRecipe(6, {"1,2,3", "60"});
    for (int id : {11, 12}) catalogue_.SetCard(id, {"P" + std::to_string(id), "3", "10"});
    // Slot 0 of the first box holds card 11, so 凤凰 stands at 1 of 2 and 龙族 at 0 of 4. This sets
    // the order of the bars.
    context_.state.boxRows = {{{0, 11}}, {}};
    context_.state.profile.money = 1000;
    // The account's directory has to exist before a test logs in and config.ini is written there.
    std::filesystem::create_directories(dir_.Path() / kQq);
    // The page controller was constructed before this file existed, so the 500 gets into the box
    // through the refresh at the end of SetUp.
    std::ofstream(ini_, std::ios::binary) << "[hosts]\r\nserver=127.0.0.1:1\r\n\r\n[goal]\r\nkeep-coins=500\r\n";
    // The page controller is not handed the engine; what it shares with it is context_, so its
    // buttons get there through this pointer.
    context_.goalEngine = &engine_;
    view_.Show();
    SelectProgressPage();
  }

  // Kept out of SetUp so that tests can also act as a player who has not logged in.
  void LogIn() { context_.UseSettings(settings::SettingsFile(dir_.Path() / kQq, kQq)); }

  // What the player does to see the page: the wide panel's planner, on 套装进度.
  void SelectProgressPage() {
    auto* tabs = Find<QTabWidget>(view_.Widget(), "分析选择夹");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(AnalysisPage::kProgressPage);
    // Both controllers were built while the catalogue was still empty. They are refreshed here,
    // after SetUp has filled it and with the page in front.
    analysis_.Refresh();
    goalPage_.Refresh();
  }

  // Counts bars from the top, 0 being 凤凰. The chooser lists the themes the other way round, so a
  // bar's index is not a chooser index.
  void ClickBar(int index) {
    auto* chart = Find<BarChartWidget>(view_.Widget(), "套装进度图");
    ASSERT_NE(chart, nullptr);
    QTest::mouseClick(chart->widget(), Qt::LeftButton, {}, QPoint(20, BarChartWidget::kRowHeight * index + 3));
  }

  void Click(const char* button) {
    auto* widget = Find<QPushButton>(view_.Widget(), button);
    ASSERT_NE(widget, nullptr) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }

  QString ProgressShown() const { return Find<QLabel>(view_.Widget(), "目标进度标签")->text(); }
  QComboBox* Themes() const { return Find<QComboBox>(view_.Widget(), "目标套装组合框"); }
  // Reads the stored goal back through the account's settings, so a test has to call LogIn before
  // using it.
  goal::StoredGoal Stored() const { return goal::ReadGoal(*context_.settings); }

  // Members are built in this order and destroyed in reverse: the message recorder comes first,
  // the window model before its view, and context_ before the controllers and the engine that
  // refer to it. ini_ needs dir_ in the same way.
  tallowby::testing::RecordedServices services_;
  tallowby::testing::ScratchDir dir_;
  std::filesystem::path ini_ = dir_.Path() / "tallowby.ini";
  MainWindow model_;
  WindowView view_{model_};
  gamedata::CardCatalogue catalogue_;
  gamedata::GameContext context_{model_.info.activityLog, catalogue_};
  stoves::StoveArea area_{model_.stove, context_};
  stoves::AnalysisController analysis_{model_.analysis, model_.tabs3, model_.panelToggle, area_};
  // The engine gets no operations, so these tests look at the chosen theme, the stored goal and
  // the text shown, not at cards being refined or moved.
  goal::GoalEngine engine_{context_, {}};
  goal::GoalPageController goalPage_{model_.analysis, context_, ini_};
};

TEST_F(GoalPageGui, ThemesToChooseAreTheNamedThemesThatHaveCards) {
  ASSERT_NE(Themes(), nullptr);
  // Theme 4 has a name but no cards and is left out.
  ASSERT_EQ(Themes()->count(), 2);
  EXPECT_EQ(Themes()->itemText(0), Q("龙族"));
  EXPECT_EQ(Themes()->itemText(1), Q("凤凰"));
}

TEST_F(GoalPageGui, ABarPickedAndStartedBecomesTheGoalOfItsTheme) {
  LogIn();
  ClickBar(1);  // the second bar: 龙族, theme 2, whatever its place in the chooser
  EXPECT_EQ(Themes()->currentText(), Q("龙族"));
  Click("开始目标按钮");
  EXPECT_EQ(context_.goal.themeId, 2);
  // The selling switch is not given here and keeps its default.
  EXPECT_EQ(Stored(), (goal::StoredGoal{2, true}));
  EXPECT_TRUE(ProgressShown().startsWith(Q("目标【龙族】"))) << ProgressShown().toStdString();

  // Chosen in the chooser instead, the next start takes that theme.
  emit Themes()->activated(1);
  // The signal stands for a choice made by the player. It carries an index only, and the chooser's
  // own text has to follow it.
  EXPECT_EQ(Themes()->currentText(), Q("凤凰"));
  Click("开始目标按钮");
  // The second start replaces the running goal without a stop in between.
  EXPECT_EQ(context_.goal.themeId, 3);
  EXPECT_EQ(Stored(), (goal::StoredGoal{3, true}));
  EXPECT_TRUE(services_.messages.empty());
}

TEST_F(GoalPageGui, StopGoalStopsTheEngineAndKeepsTheTheme) {
  LogIn();
  // Bar 0 is 凤凰, theme 3.
  ClickBar(0);
  Click("开始目标按钮");
  ASSERT_EQ(Stored(), (goal::StoredGoal{3, true}));
  Click("停止目标按钮");
  // Only the switch is cleared. The theme stays stored, so the player can go on with the same
  // goal.
  EXPECT_EQ(Stored(), (goal::StoredGoal{3, false}));
  EXPECT_EQ(context_.goal.state, GoalProgress::State::kOff);
  EXPECT_TRUE(ProgressShown().contains(Q("已停止"))) << ProgressShown().toStdString();
}

TEST_F(GoalPageGui, StartingWithoutALoginOrATheme) {
  Click("开始目标按钮");
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text, Gb("请先登录"));
  EXPECT_EQ(context_.goal.themeId, 0);

  LogIn();
  ASSERT_EQ(Themes()->currentIndex(), -1) << "nothing is chosen before the player chooses";
  Click("开始目标按钮");
  // Messages pile up over the test, so the second refusal is at index 1.
  ASSERT_EQ(services_.messages.size(), 2u);
  EXPECT_NE(services_.messages[1].text.find(Gb("请先选择一个套装")), std::string::npos);
  EXPECT_EQ(Stored(), goal::StoredGoal{});
}

TEST_F(GoalPageGui, TheSellingSwitchIsStoredInConfigIniAsItIsTicked) {
  auto* box = Find<QCheckBox>(view_.Widget(), "目标卖卡");
  ASSERT_NE(box, nullptr);
  // The click ticks the box in the widget first, so a refused change has to be taken back there
  // too.
  box->click();
  EXPECT_FALSE(box->isChecked()) << "no account, nowhere to keep it";
  ASSERT_EQ(services_.messages.size(), 1u);
  EXPECT_EQ(services_.messages[0].text, Gb("请先登录"));

  LogIn();
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(Stored().sell);
  EXPECT_NE(ReadFile(dir_.Path() / kQq / "config.ini").find(Gb("目标卖卡=1")), std::string::npos);
  box->click();
  EXPECT_FALSE(Stored().sell);

  // Written through a separate SettingsFile object, without the page's knowledge, so that only
  // Refresh can bring the tick in.
  ASSERT_TRUE(settings::SettingsFile(dir_.Path() / kQq, kQq).Write(goal::keys::kGoalSell, "1"));
  goalPage_.Refresh();
  EXPECT_TRUE(box->isChecked()) << "shown as the file holds it";
  EXPECT_TRUE(Stored().sell) << "showing is not storing";
}

TEST_F(GoalPageGui, TheProgressShownFollowsTheGoal) {
  struct Case {
    const char* what;
    GoalProgress progress;
    const char* shown;
  };
  // The numbers after the state are cards held, cards in the set, coins to spend and seconds left.
  // 4830 seconds are 1 hour, 20 minutes and 30 seconds, shown as 01:20:30. A stopped goal shows
  // its reason in place of coins and time. An off goal counts as completed when all its cards are
  // held, 4 of 4, and as stopped at 1 of 4.
  const Case cases[] = {
      {"no goal", {}, "还没有目标：点上面的一条或在“目标套装”里选一个套装，再点“开始目标”"},
      {"working",
       {3, Gb("凤凰"), GoalProgress::State::kWorking, 1, 2, 1200, 4830, {}, 0},
       "目标【凤凰】  卡片 1/2\n进行中：还要花 1200 金币，剩余时间 01:20:30"},
      {"reached",
       {3, Gb("凤凰"), GoalProgress::State::kReached, 2, 2, 0, 0, {}, 0},
       "目标【凤凰】  卡片 2/2\n已完成：这一套的卡片都在卡箱里了"},
      {"stopped with its reason",
       {2, Gb("龙族"), GoalProgress::State::kStopped, 0, 4, 300, 60, Gb("金币不够：买卡后会低于保留的 500 金币"), 1},
       "目标【龙族】  卡片 0/4\n已停止：金币不够：买卡后会低于保留的 500 金币"},
      {"stopped by the player",
       {2, Gb("龙族"), GoalProgress::State::kOff, 1, 4, 0, 0, {}, 0},
       "目标【龙族】  卡片 1/4\n已停止：点“开始目标”继续"},
      {"reached before a restart, so off",
       {2, Gb("龙族"), GoalProgress::State::kOff, 4, 4, 0, 0, {}, 0},
       "目标【龙族】  卡片 4/4\n已完成：这一套的卡片都在卡箱里了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The progress is put into context_ and announced by hand, so the text is tested without the
    // engine having to reach each state.
    context_.goal = c.progress;
    context_.goalChanged.Emit();
    EXPECT_EQ(ProgressShown(), Q(c.shown));
  }
  // The last three goals were for theme 2, yet the chooser keeps 凤凰 from the first goal it was
  // shown: it takes over a goal's theme only while it is empty.
  EXPECT_EQ(Themes()->currentText(), Q("凤凰")) << "with nothing chosen, the chooser shows the goal's theme";
  ClickBar(1);
  // The goal is for 凤凰 again while the player has picked 龙族, so the two differ and the chooser
  // must not follow the goal.
  context_.goal = cases[1].progress;
  context_.goalChanged.Emit();
  EXPECT_EQ(Themes()->currentText(), Q("龙族")) << "the player's own choice stays";
}

TEST_F(GoalPageGui, TheCoinFloorIsShownFromTallowbyIniAndWrittenAsItIsTyped) {
  auto* edit = Find<QLineEdit>(view_.Widget(), "保留金币编辑框");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("500"));
  EXPECT_EQ(ReadFile(ini_), "[hosts]\r\nserver=127.0.0.1:1\r\n\r\n[goal]\r\nkeep-coins=500\r\n")
      << "showing the floor writes nothing";

  edit->setFocus();
  // With everything selected, the first key replaces the 500 instead of adding to it.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("2x0-0"));
  EXPECT_EQ(edit->text(), QStringLiteral("200"));
  EXPECT_EQ(goal::ReadKeepCoins(ini_), 200);
  // Only the number differs from the file before: the other section, the blank line and the CR LF
  // breaks are as they were.
  EXPECT_EQ(ReadFile(ini_), "[hosts]\r\nserver=127.0.0.1:1\r\n\r\n[goal]\r\nkeep-coins=200\r\n");
  EXPECT_TRUE(goalPage_.KeepCoinsSaved());

  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(goal::ReadKeepCoins(ini_), 0) << "an empty box is no floor";
}

TEST_F(GoalPageGui, ACoinFloorThatCannotBeWrittenIsSaidBesideTheBox) {
  std::filesystem::remove(ini_);
  // A directory under the file's name makes the write fail whatever rights the test runs with.
  std::filesystem::create_directories(ini_);  // no file can be written there
  goalPage_.Refresh();
  auto* edit = Find<QLineEdit>(view_.Widget(), "保留金币编辑框");
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("300"));
  // The failed write is kept as a state that can be asked for and shown as text beside the box.
  EXPECT_FALSE(goalPage_.KeepCoinsSaved());
  EXPECT_EQ(Find<QLabel>(view_.Widget(), "保留金币提示标签")->text(), Q("没有保存：无法写入 tallowby.ini"));
}

}  // namespace
}  // namespace tallowby::ui::qt
