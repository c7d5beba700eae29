// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/boxes_page.h"

#include "text/encoding.h"

namespace tallowby::ui {

using text::Gb;

// Builds the exchange box page and the contents of the inner tab control tabs2 on it. Constructors
// set captions, columns and menu entries; the Place methods then attach the controls to their tab
// pages. BoxesPage::Place runs before the others, since it places the tabs2 they use as parent.
// The menus are not placed here: the main window collects them.
BoxesPage::BoxesPage() {
  exchangeBoxGroup.SetCaption(Gb("我的交换箱"));
  // The order fixes the page indexes, which the other Place methods name through BoxesPage
  // constants, so a moved entry needs its constant changed too.
  for (const char* page : {"我的保险箱", "现市场", "下市场", "小号管理", "市场购卡"}) tabs2.AddPage(Gb(page));
  exchangeBoxList.AddColumns(kExchangeBoxColumns);
  using Item = ExchangeBoxMenuItem;
  exchangeBoxMenu.AddItems({Item::kMoveToSafeBox, Item::kDraw, kMenuSeparator, Item::kSellOne, Item::kSellAll,
                            kMenuSeparator, Item::kRefresh});
}

void BoxesPage::Place(Placement& placement, TabControl& tabs, int page) {
  placement.Add(exchangeBoxGroup, &tabs, page);
  // The list's parent is the group box rather than the tab page, so the group goes in first.
  placement.Add(exchangeBoxList, &exchangeBoxGroup);
  placement.Add(tabs2, &tabs, page);
}

SafeBoxPage::SafeBoxPage() {
  safeBoxList.AddColumns(kSafeBoxColumns);
  safeBoxMenu.AddItems({SafeBoxMenuItem::kMoveToExchangeBox, kMenuSeparator, SafeBoxMenuItem::kRefresh});
}

void SafeBoxPage::Place(Placement& placement, TabControl& tabs2) {
  placement.Add(safeBoxList, &tabs2, BoxesPage::kSafeBoxPage);
}

MarketPage::MarketPage() {
  marketCountdown.SetCaption(Gb("距离下次卡片更新还有"));
  nextMarketCountdown.SetCaption(Gb("距离下次卡片更新还有"));
  // Both market lists share one set of columns, so a change to kMarketColumns alters the two pages
  // together.
  marketList.AddColumns(kMarketColumns);
  nextMarketList.AddColumns(kMarketColumns);
  marketMenu.AddItems({MarketMenuItem::kExchange});
}

void MarketPage::Place(Placement& placement, TabControl& tabs2) {
  placement.Add(marketList, &tabs2, BoxesPage::kMarketPage);
  placement.Add(marketCountdown, &tabs2, BoxesPage::kMarketPage);
  // The timer is given a page like a visible control; the next market's page gets a countdown
  // label but no timer of its own.
  placement.Add(marketTimer, &tabs2, BoxesPage::kMarketPage);
  placement.Add(nextMarketList, &tabs2, BoxesPage::kNextMarketPage);
  placement.Add(nextMarketCountdown, &tabs2, BoxesPage::kNextMarketPage);
}

SecondaryAccountsPage::SecondaryAccountsPage() {
  refreshSecondaryButton.SetCaption(Gb("刷新小号"));
  secondaryList.AddColumns(kSecondaryColumns);
  friendMenu.AddItems({FriendMenuItem::kExchangeWithFriend});
}

void SecondaryAccountsPage::Place(Placement& placement, TabControl& tabs2) {
  // Base pointers let controls of different types share one loop; a new member must be listed here
  // to reach the page.
  for (Control* c : std::initializer_list<Control*>{&refreshSecondaryButton, &themeChooser, &themeCards, &secondaryList}) {
    placement.Add(*c, &tabs2, BoxesPage::kSecondaryPage);
  }
}

PurchasePage::PurchasePage() {
  purchaseThemeLabel.SetCaption(Gb("选择所属套装："));
  purchaseList.AddColumns(kPurchaseColumns);
  purchaseMenu.AddItems({PurchaseMenuItem::kBuy, PurchaseMenuItem::kReserve});
}

void PurchasePage::Place(Placement& placement, TabControl& tabs2) {
  for (Control* c : std::initializer_list<Control*>{&purchaseThemeLabel, &purchaseThemeChooser, &purchaseList}) {
    placement.Add(*c, &tabs2, BoxesPage::kPurchasePage);
  }
}

}  // namespace tallowby::ui
