// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 卡片分析 of 高级选择夹3 and the two pages beside it. 卡片分析 holds the hidden slot index of
// both boxes, which refining and stealing read, and a hidden button; over them lies the planner's
// own tab control: the refine plan of a chosen card, how far each theme is from complete, and
// charts of what the automation did over a chosen span of time.
// 排名榜 and 论坛信息 have no data source and say so.

#include "ui/controls.h"

namespace tallowby::ui {

// Columns of the box index 超级列表框5.
struct BoxIndexColumn {
  enum : int { kSlot = 0, kName, kCardId, kThemeId, kBox };
};
inline constexpr ColumnSpec kBoxIndexColumns[] = {{BoxIndexColumn::kSlot, "序", 25},
                                                  {BoxIndexColumn::kName, "卡片名", 100},
                                                  {BoxIndexColumn::kCardId, "卡片ID", 50},
                                                  {BoxIndexColumn::kThemeId, "套装ID", 50},
                                                  {BoxIndexColumn::kBox, "tt", 50}};
static_assert(ColumnsInOrder(kBoxIndexColumns));

// Columns of the plan tree 规划列表框: one row per card, indented by its depth below the target.
struct PlanColumn {
  enum : int { kCard = 0, kSource, kPrice, kDuration, kStep, kCardId };
};
inline constexpr ColumnSpec kPlanColumns[] = {{PlanColumn::kCard, "卡片", 180},   {PlanColumn::kSource, "来源", 56},
                                              {PlanColumn::kPrice, "价值", 40},   {PlanColumn::kDuration, "炼制时间", 64},
                                              {PlanColumn::kStep, "顺序", 40},    {PlanColumn::kCardId, "ID", 0}};
static_assert(ColumnsInOrder(kPlanColumns));

// Columns of the cards to buy 缺卡列表框.
struct PlanPurchaseColumn {
  enum : int { kName = 0, kCount, kCoins, kMarket, kCardId };
};
inline constexpr ColumnSpec kPlanPurchaseColumns[] = {{PlanPurchaseColumn::kName, "要买的卡片", 100},
                                                      {PlanPurchaseColumn::kCount, "张", 28},
                                                      {PlanPurchaseColumn::kCoins, "金币", 40},
                                                      {PlanPurchaseColumn::kMarket, "现市场", 48},
                                                      {PlanPurchaseColumn::kCardId, "ID", 0}};
static_assert(ColumnsInOrder(kPlanPurchaseColumns));

// Columns of a theme's missing cards 套装缺卡列表框.
struct ThemeMissingColumn {
  enum : int { kName = 0, kPrice, kWay, kCardId, kThemeId };
};
inline constexpr ColumnSpec kThemeMissingColumns[] = {{ThemeMissingColumn::kName, "缺少的卡片", 110},
                                                      {ThemeMissingColumn::kPrice, "价值", 40},
                                                      {ThemeMissingColumn::kWay, "怎样得到", 240},
                                                      {ThemeMissingColumn::kCardId, "ID", 0},
                                                      {ThemeMissingColumn::kThemeId, "套装ID", 0}};
static_assert(ColumnsInOrder(kThemeMissingColumns));

struct AnalysisPage {
  // Pages of 分析选择夹, by index.
  enum TabPage { kPlanPage = 0, kProgressPage = 1, kStatsPage = 2 };
  // Items of 统计范围组合框, by index.
  enum StatsRange { kStatsDay = 0, kStatsWeek, kStatsMonth, kStatsAll };
  // The most digits 保留金币 takes: more coins than any account holds, and within an int64.
  static constexpr std::size_t kKeepCoinsDigits = 12;

  AnalysisPage();
  AnalysisPage(const AnalysisPage&) = delete;
  AnalysisPage& operator=(const AnalysisPage&) = delete;
  // `page` is the page 卡片分析; the two pages after it are 排名榜 and 论坛信息. Places count from a
  // tab control's top-left corner, its tab bar included, as on every page.
  void Place(Placement& placement, TabControl& tabs3, int page);

  Button hiddenButton5{"按钮5", {340, 184, 80, 32}};
  ListView boxIndexList{"超级列表框5", {8, 56, 300, 312}};

  TabControl analysisTabs{"分析选择夹", {4, 26, 428, 448}};

  // Page 炼卡规划.
  Label planThemeLabel{"规划套装标签", {6, 35, 32, 20}};
  ComboBox planThemeChooser{"规划套装组合框", {38, 32, 150, 22}};
  Label planCardLabel{"规划卡片标签", {198, 35, 32, 20}};
  ComboBox planCardChooser{"规划卡片组合框", {230, 32, 190, 22}};
  ListView planList{"规划列表框", {4, 60, 416, 190}};
  ListView purchaseList{"缺卡列表框", {4, 256, 222, 120}};
  Label planSummary{"规划汇总标签", {232, 256, 188, 120}};
  Button writeOrderButton{"写入顺序按钮", {4, 382, 134, 26}};
  Button startButton{"开炉按钮", {144, 382, 134, 26}};
  Button replanButton{"刷新规划按钮", {284, 382, 136, 26}};
  Label planNote{"规划提示标签", {6, 412, 414, 22}};

  // Page 套装进度: every theme's progress, the goal (a theme completed unattended) with its own
  // progress and the coin floor its purchases keep, and the missing cards of a picked theme.
  Label progressSummary{"套装进度标签", {6, 30, 414, 20}};
  BarChart progressChart{"套装进度图", {4, 52, 416, 136}};
  Label goalThemeLabel{"目标套装标签", {6, 197, 54, 20}};
  ComboBox goalThemeChooser{"目标套装组合框", {60, 194, 140, 22}};
  Button startGoalButton{"开始目标按钮", {206, 192, 104, 26}};
  Button stopGoalButton{"停止目标按钮", {316, 192, 104, 26}};
  Label goalProgress{"目标进度标签", {6, 222, 414, 38}};
  Label keepCoinsLabel{"保留金币标签", {6, 265, 54, 20}};
  EditBox keepCoinsEdit{"保留金币编辑框", {60, 262, 90, 22}};
  Label keepCoinsNote{"保留金币提示标签", {156, 265, 264, 20}};
  CheckBox goalSellBox{"目标卖卡", {6, 288, 414, 20}};
  Label themeMissingLabel{"套装缺卡标签", {6, 312, 414, 20}};
  ListView themeMissingList{"套装缺卡列表框", {4, 334, 416, 106}};

  // Page 统计.
  Label statsRangeLabel{"统计范围标签", {6, 33, 32, 20}};
  ComboBox statsRangeChooser{"统计范围组合框", {38, 30, 80, 22}};
  Label statsNote{"统计提示标签", {126, 33, 294, 20}};
  TimeChart coinsChart{"金币经验图", {4, 56, 206, 190}};
  TimeChart cardsChart{"每日卡片图", {214, 56, 206, 190}};
  TimeChart stoveUseChart{"炼卡炉使用率图", {4, 250, 206, 190}};
  TimeChart themeChart{"套装完成度图", {214, 250, 206, 190}};
  // Reads the charts again while the page is shown.
  Timer statsTimer{"统计刷新时钟"};

  // Pages 排名榜 and 论坛信息.
  Label rankingNote{"排名榜标签", {16, 40, 404, 60}};
  Label forumNote{"论坛信息标签", {16, 40, 404, 60}};
};

}  // namespace tallowby::ui
