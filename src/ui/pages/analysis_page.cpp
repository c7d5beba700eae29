// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/analysis_page.h"

#include "text/encoding.h"

namespace tallowby::ui {

using text::Gb;

// Sets up the planner, progress and statistics controls and spreads them over three neighbouring
// pages of the outer tab control. Tab controls nest here: analysisTabs sits on the first of those
// pages and has three pages of its own, while the two note labels lie directly on the pages after
// it. The constructor gives the controls their contents, and Place gives them their parents.
AnalysisPage::AnalysisPage() {
  hiddenButton5.SetVisible(false);
  boxIndexList.SetVisible(false);
  // The columns are needed although the list is hidden, because refining and stealing read its
  // rows.
  boxIndexList.AddColumns(kBoxIndexColumns);

  // The order must match TabPage, whose values Place uses as page indexes: 统计 is added third, so
  // kStatsPage is 2.
  for (const char* page : {"炼卡规划", "套装进度", "统计"}) analysisTabs.AddPage(Gb(page));
  planThemeLabel.SetCaption(Gb("套装"));
  planCardLabel.SetCaption(Gb("卡片"));
  planList.AddColumns(kPlanColumns);
  purchaseList.AddColumns(kPlanPurchaseColumns);
  writeOrderButton.SetCaption(Gb("写入炼卡顺序"));
  startButton.SetCaption(Gb("按顺序开炉"));
  replanButton.SetCaption(Gb("刷新规划"));
  planSummary.SetCaption(Gb("选择套装和要炼的卡片"));
  goalThemeLabel.SetCaption(Gb("目标套装"));
  startGoalButton.SetCaption(Gb("开始目标"));
  stopGoalButton.SetCaption(Gb("停止目标"));
  keepCoinsLabel.SetCaption(Gb("保留金币"));
  keepCoinsEdit.SetDigitsOnly(kKeepCoinsDigits);
  goalSellBox.SetCaption(Gb("目标卖卡：两个卡箱都满时，卖掉目标用不到的卡"));
  themeMissingList.AddColumns(kThemeMissingColumns);
  statsRangeLabel.SetCaption(Gb("范围"));
  // Items follow StatsRange: 日 is 0 and 周 is 1, so kStatsWeek below selects 周. The selection waits
  // until the items it points into exist.
  for (const char* range : {"日", "周", "月", "全部"}) statsRangeChooser.AddItem(Gb(range));
  statsRangeChooser.SetCurrentIndex(kStatsWeek);
  coinsChart.SetTitle(Gb("金币与经验"));
  cardsChart.SetTitle(Gb("每日卡片"));
  cardsChart.SetStyle(TimeChart::Style::kStackedBars);
  stoveUseChart.SetTitle(Gb("炼卡炉使用率"));
  stoveUseChart.SetStyle(TimeChart::Style::kStackedBars);
  stoveUseChart.SetValues(TimeChart::Values::kPercent);
  themeChart.SetTitle(Gb("套装完成度"));
  themeChart.SetStyle(TimeChart::Style::kSteps);
  themeChart.SetValues(TimeChart::Values::kPercent);
  rankingNote.SetCaption(Gb("排名榜没有数据来源：游戏服务不提供排名数据，\n所以这里没有内容可显示。"));
  forumNote.SetCaption(Gb("论坛信息没有数据来源：程序没有接入任何论坛，\n所以这里没有内容可显示。"));
}

// Containers go in before their contents: analysisTabs is placed on tabs3 before the loops name it
// as parent. A new control must join the loop of its page, or it is not placed.
void AnalysisPage::Place(Placement& placement, TabControl& tabs3, int page) {
  placement.Add(hiddenButton5, &tabs3, page);
  placement.Add(boxIndexList, &tabs3, page);
  placement.Add(analysisTabs, &tabs3, page);
  for (Control* control : std::initializer_list<Control*>{&planThemeLabel, &planThemeChooser, &planCardLabel,
                                                          &planCardChooser, &planList, &purchaseList, &planSummary,
                                                          &writeOrderButton, &startButton, &replanButton, &planNote}) {
    placement.Add(*control, &analysisTabs, kPlanPage);
  }
  for (Control* control : std::initializer_list<Control*>{
           &progressSummary, &progressChart, &goalThemeLabel, &goalThemeChooser, &startGoalButton, &stopGoalButton,
           &goalProgress, &keepCoinsLabel, &keepCoinsEdit, &keepCoinsNote, &goalSellBox, &themeMissingLabel,
           &themeMissingList}) {
    placement.Add(*control, &analysisTabs, kProgressPage);
  }
  for (Control* control : std::initializer_list<Control*>{&statsRangeLabel, &statsRangeChooser, &statsNote, &coinsChart,
                                                          &cardsChart, &stoveUseChart, &themeChart, &statsTimer}) {
    placement.Add(*control, &analysisTabs, kStatsPage);
  }
  // The caller's tab control needs two more pages after `page`: with page 0 the notes land on
  // pages 1 and 2.
  placement.Add(rankingNote, &tabs3, page + 1);
  placement.Add(forumNote, &tabs3, page + 2);
}

}  // namespace tallowby::ui
