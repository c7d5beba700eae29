// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 炼卡炉 of 高级选择夹1: the stove list with its timer, the refinable cards of a chosen theme,
// the two order lists and their context menus.

#include "ui/controls.h"

namespace tallowby::ui {

// Columns of the stove list 超级列表框_我的炼炉.
struct StoveColumn {
  enum : int {
    kIndex = 0,     // 序: number of the answer line holding the slot, minus 3
    kSlot = 1,      // 炉: slot number
    kCardName = 2,  // 卡片名称, with "(友)"/"(偷)" for friend rows; "空" for an empty slot
    kThemeName = 3,  // 所属套装
    kRemaining = 4,  // 剩余时间: duration text, "请取卡", or empty
    kCardId = 5,     // ID
    kThemeId = 6,    // 所属套装ID
    kTime = 7,       // time: remaining seconds, negative once overdue
    kOpuin = 8,      // opuin: "0" for an own card in an own stove, else the friend's number
    kType = 9,       // type
    kQuka = 10,      // quka: "1" once collecting this row failed for a full box
    kKind = 11,      // 分类: a stove row kind code; empty for an empty slot
  };
};
inline constexpr ColumnSpec kStoveColumns[] = {
    {StoveColumn::kIndex, "序", 25},        {StoveColumn::kSlot, "炉", 0},         {StoveColumn::kCardName, "卡片名称", 100},
    {StoveColumn::kThemeName, "所属套装", 80}, {StoveColumn::kRemaining, "剩余时间", 75}, {StoveColumn::kCardId, "ID", 0},
    {StoveColumn::kThemeId, "所属套装ID", 0}, {StoveColumn::kTime, "time", 0},       {StoveColumn::kOpuin, "opuin", 0},
    {StoveColumn::kType, "type", 0},         {StoveColumn::kQuka, "quka", 0},       {StoveColumn::kKind, "分类", 0}};
static_assert(ColumnsInOrder(kStoveColumns));

// Columns of the refinable cards 超级列表框_我的炼炉1. The column headed 所需卡片ID holds the card's
// theme id, the one headed 喀喀喀 its recipe's ids.
struct RecipeColumn {
  enum : int { kNumber = 0, kName, kPrice, kRequiredNames, kDuration, kCardId, kThemeId, kRequiredIds };
};
inline constexpr ColumnSpec kRecipeColumns[] = {
    {RecipeColumn::kNumber, "序", 0},           {RecipeColumn::kName, "卡片名称", 95},
    {RecipeColumn::kPrice, "币", 30},           {RecipeColumn::kRequiredNames, "所需卡片", 220},
    {RecipeColumn::kDuration, "时分", 45},      {RecipeColumn::kCardId, "ID", 0},
    {RecipeColumn::kThemeId, "所需卡片ID", 0},  {RecipeColumn::kRequiredIds, "喀喀喀", 0}};
static_assert(ColumnsInOrder(kRecipeColumns));

// Items of the submenu 炼卡 (popped up alone by the refinable cards' list).
struct RefineMenuItem {
  static constexpr char kRefine[] = "自炼";
  static constexpr char kSteal[] = "偷炉";
  static constexpr char kOpenWebWindow[] = "打开网页窗口";
  static constexpr char kAddToRefineOrder[] = "加入炼卡(自)";
  static constexpr char kAddToStealOrder[] = "加入偷炉(自)";
  static constexpr char kRefineByOrder[] = "按照自练顺炼";
  static constexpr char kStealByOrder[] = "按照偷练顺炼";
};

// Items of the context menu 炼炉箱 (after its submenu 炼卡).
struct StoveMenuItem {
  static constexpr char kCollect[] = "取卡";
  static constexpr char kCancel[] = "取消";
  static constexpr char kRefresh[] = "刷新炼炉箱";
};

struct StovePage {
  StovePage();
  StovePage(const StovePage&) = delete;
  StovePage& operator=(const StovePage&) = delete;
  void Place(Placement& placement, TabControl& tabs, int page);

  GroupBox stoveGroup{"分组框6", {25, 7, 310, 137}};
  ListView stoveList{"超级列表框_我的炼炉", {4, 16, 299, 115}};
  Timer stoveTimer{"炼炉时钟"};
  GroupBox recipeGroup{"分组框7", {24, 152, 310, 312}};
  Label recipeThemeLabel{"标签11", {15, 16, 152, 24}};
  ComboBox recipeThemeChooser{"组合框4", {170, 17, 126, 20}};
  ListView recipeList{"超级列表框_我的炼炉1", {4, 48, 299, 152}};
  GroupBox refineOrderGroup{"分组框12", {4, 205, 125, 104}};
  EditBox refineOrderEdit{"自顺编辑框", {3, 16, 120, 85}, EditBox::Kind::MultiLine};
  GroupBox stealOrderGroup{"分组框13", {132, 205, 125, 104}};
  EditBox stealOrderEdit{"偷顺编辑框", {3, 16, 120, 85}, EditBox::Kind::MultiLine};
  Button generateOrdersButton{"按钮7", {264, 216, 40, 88}};

  Menu refineMenu{"炼卡"};
  Menu stoveMenu{"炼炉箱"};
};

}  // namespace tallowby::ui
