// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 交保换箱 of 高级选择夹1: the ExchangeBox above the tab control 高级选择夹2, and the pages of
// 高级选择夹2 (the SafeBox, the current and the next market, the secondary accounts and the
// purchase list), each with its list's columns and its context menu.

#include "ui/controls.h"

namespace tallowby::ui {

// Columns of the box lists 超级列表框3 (ExchangeBox) and 超级列表框2 (SafeBox).
struct BoxColumn {
  enum : int { kSlot = 0, kName, kPrice, kThemeName, kCardId, kThemeId };
};
inline constexpr ColumnSpec kExchangeBoxColumns[] = {
    {BoxColumn::kSlot, "序", 0},         {BoxColumn::kName, "卡片名", 100},  {BoxColumn::kPrice, "价值", 37},
    {BoxColumn::kThemeName, "所属套装", 100}, {BoxColumn::kCardId, "卡片ID", 0}, {BoxColumn::kThemeId, "套装ID", 0}};
inline constexpr ColumnSpec kSafeBoxColumns[] = {
    {BoxColumn::kSlot, "序", 0},         {BoxColumn::kName, "卡片名", 100},  {BoxColumn::kPrice, "价值", 37},
    {BoxColumn::kThemeName, "所属套装", 100}, {BoxColumn::kCardId, "卡片id", 0}, {BoxColumn::kThemeId, "套装ID", 0}};
static_assert(ColumnsInOrder(kExchangeBoxColumns) && ColumnsInOrder(kSafeBoxColumns));

// Columns of the market lists 超级列表框4 (current) and 超级列表框1 (next).
struct MarketColumn {
  enum : int { kNumber = 0, kName, kPrice, kThemeName, kCardId, kThemeId };
};
inline constexpr ColumnSpec kMarketColumns[] = {
    {MarketColumn::kNumber, "序", 25},         {MarketColumn::kName, "卡片名", 100}, {MarketColumn::kPrice, "金币", 40},
    {MarketColumn::kThemeName, "所属套装", 100}, {MarketColumn::kCardId, "id", 0},   {MarketColumn::kThemeId, "套装ID", 0}};
static_assert(ColumnsInOrder(kMarketColumns));

// Columns of the secondary accounts' list 超级列表框7.
struct SecondaryColumn {
  enum : int { kNumber = 0, kName, kPrice, kThemeName, kFriendQq, kRestriction };
};
inline constexpr ColumnSpec kSecondaryColumns[] = {
    {SecondaryColumn::kNumber, "序", 0},         {SecondaryColumn::kName, "卡片名", 100},
    {SecondaryColumn::kPrice, "价值", 37},       {SecondaryColumn::kThemeName, "所属套装", 85},
    {SecondaryColumn::kFriendQq, "好友QQ", 85}, {SecondaryColumn::kRestriction, "限制", 50}};
static_assert(ColumnsInOrder(kSecondaryColumns));

// Columns of the purchase list 超级列表框6.
struct PurchaseColumn {
  enum : int { kNumber = 0, kName, kPrice, kThemeName, kCardId, kThemeId };
};
inline constexpr ColumnSpec kPurchaseColumns[] = {
    {PurchaseColumn::kNumber, "序", 25},         {PurchaseColumn::kName, "卡片名", 100},
    {PurchaseColumn::kPrice, "价值", 37},        {PurchaseColumn::kThemeName, "所属套装", 100},
    {PurchaseColumn::kCardId, "id", 0},          {PurchaseColumn::kThemeId, "theme_id", 0}};
static_assert(ColumnsInOrder(kPurchaseColumns));

// Items of the context menu 换卡箱.
struct ExchangeBoxMenuItem {
  static constexpr char kMoveToSafeBox[] = "放入保险箱";
  static constexpr char kDraw[] = "抽卡";
  static constexpr char kSellOne[] = "卖掉卡片(单)";
  static constexpr char kSellAll[] = "卖掉卡片(全)";
  static constexpr char kRefresh[] = "刷新换卡箱";
};

// Items of the context menu 保险箱.
struct SafeBoxMenuItem {
  static constexpr char kMoveToExchangeBox[] = "放入换卡箱";
  static constexpr char kRefresh[] = "刷新保险箱";
};

// Items of the context menu 市场.
struct MarketMenuItem {
  static constexpr char kExchange[] = "交换卡片";
};

// Items of the context menu 好友.
struct FriendMenuItem {
  static constexpr char kExchangeWithFriend[] = "好友交换卡片";
};

// Items of the context menu 卡片购买.
struct PurchaseMenuItem {
  static constexpr char kBuy[] = "购买卡片";
  static constexpr char kReserve[] = "预约换卡(未开放)";
};

// The ExchangeBox and the tab control that holds the pages below.
struct BoxesPage {
  // Pages of 高级选择夹2, by index.
  enum TabPage { kSafeBoxPage = 0, kMarketPage = 1, kNextMarketPage = 2, kSecondaryPage = 3, kPurchasePage = 4 };

  BoxesPage();
  BoxesPage(const BoxesPage&) = delete;
  BoxesPage& operator=(const BoxesPage&) = delete;
  void Place(Placement& placement, TabControl& tabs, int page);

  GroupBox exchangeBoxGroup{"分组框4", {25, 8, 310, 200}};
  ListView exchangeBoxList{"超级列表框3", {4, 13, 300, 184}};
  TabControl tabs2{"高级选择夹2", {24, 208, 312, 264}};
  Menu exchangeBoxMenu{"换卡箱"};
};

// Page 我的保险箱.
struct SafeBoxPage {
  SafeBoxPage();
  SafeBoxPage(const SafeBoxPage&) = delete;
  SafeBoxPage& operator=(const SafeBoxPage&) = delete;
  void Place(Placement& placement, TabControl& tabs2);

  ListView safeBoxList{"超级列表框2", {5, 25, 300, 231}};
  Menu safeBoxMenu{"保险箱"};
};

// Pages 现市场 and 下市场: the current and the next market with their countdowns.
struct MarketPage {
  MarketPage();
  MarketPage(const MarketPage&) = delete;
  MarketPage& operator=(const MarketPage&) = delete;
  void Place(Placement& placement, TabControl& tabs2);

  ListView marketList{"超级列表框4", {5, 25, 299, 215}};
  Label marketCountdown{"交卡区时间倒计时", {56, 242, 208, 20}};
  Timer marketTimer{"市场时钟"};
  ListView nextMarketList{"超级列表框1", {5, 25, 299, 215}};
  Label nextMarketCountdown{"交卡区时间倒计时1", {57, 242, 208, 20}};
  Menu marketMenu{"市场"};
};

// Page 小号管理: the secondary accounts' cards and a theme chooser.
struct SecondaryAccountsPage {
  SecondaryAccountsPage();
  SecondaryAccountsPage(const SecondaryAccountsPage&) = delete;
  SecondaryAccountsPage& operator=(const SecondaryAccountsPage&) = delete;
  void Place(Placement& placement, TabControl& tabs2);

  Button refreshSecondaryButton{"按钮1", {7, 29, 73, 24}};
  ComboBox themeChooser{"组合框1", {96, 32, 100, 20}};
  ComboBox themeCards{"组合框2", {200, 32, 100, 20}};
  ListView secondaryList{"超级列表框7", {5, 57, 300, 191}};
  Menu friendMenu{"好友"};
};

// Page 市场购卡: the purchasable cards of a chosen theme.
struct PurchasePage {
  PurchasePage();
  PurchasePage(const PurchasePage&) = delete;
  PurchasePage& operator=(const PurchasePage&) = delete;
  void Place(Placement& placement, TabControl& tabs2);

  Label purchaseThemeLabel{"标签9", {18, 32, 94, 24}};
  ComboBox purchaseThemeChooser{"组合框3", {123, 35, 133, 20}};
  ListView purchaseList{"超级列表框6", {5, 64, 300, 160}};
  Menu purchaseMenu{"卡片购买"};
};

}  // namespace tallowby::ui
