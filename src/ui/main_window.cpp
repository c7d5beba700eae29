#include "ui/main_window.h"

#include <initializer_list>
#include <utility>

#include "text/encoding.h"

namespace tallowby::ui {
namespace {

using text::Gb;

// The about block: the program's name, version, author and date, read back at start-up as INI.
// 下载网址 names the new version's file on the update host; the host itself is configured.
constexpr const char* kAboutBlock =
    "[版本]\r\n"
    "软件名称=Tallowby魔卡\r\n"
    "版本=1.4\r\n"
    "作者=Orvelle\r\n"
    "QQ=10001\r\n"
    "电子邮件=orvelle@tallowby.invalid\r\n"
    "下载网址=/download/tallowby\r\n"
    "游戏网址=http://tallowby.invalid/\r\n"
    "日期=4.18";

void Columns(ListView& list, std::initializer_list<std::pair<const char*, int>> columns) {
  for (const auto& [title, width] : columns) list.AddColumn(Gb(title), width);
}

void Items(Menu& menu, std::initializer_list<const char*> items) {
  for (const char* item : items) {
    if (std::string_view(item) == "-") {
      menu.AddSeparator();
    } else {
      menu.AddItem(item);
    }
  }
}

}  // namespace

MainWindow::MainWindow() : Window("MainWindow", {50, 50, kWideWidth, 581}) {
  for (const char* page : {"我的信息", "交保换箱", "炼卡炉", "功能开关"}) tabs1.AddPage(Gb(page));
  for (const char* page : {"我的保险箱", "现市场", "下市场", "小号管理", "市场购卡"}) tabs2.AddPage(Gb(page));
  for (const char* page : {"卡片分析", "排名榜", "论坛信息"}) tabs3.AddPage(Gb(page));

  about.SetCaption(Gb(kAboutBlock));
  about.SetVisible(false);
  infoGroup.SetCaption(Gb("我的信息"));
  userLabel.SetCaption(Gb("用户："));
  levelCaption.SetCaption(Gb("等级："));
  moneyCaption.SetCaption(Gb("金币："));
  expCaption.SetCaption(Gb("经验："));
  exchangeBoxCaption.SetCaption(Gb("换卡箱："));
  safeBoxCaption.SetCaption(Gb("保险箱："));
  drawButton.SetCaption(Gb("抽卡数："));
  selfRefreshTimer.SetInterval(1000);
  cardInfoGroup.SetCaption(Gb("我的卡片信息"));
  adGroup.SetCaption(Gb("广告招租"));
  exchangeBoxGroup.SetCaption(Gb("我的交换箱"));
  marketCountdown.SetCaption(Gb("距离下次卡片更新还有"));
  nextMarketCountdown.SetCaption(Gb("距离下次卡片更新还有"));
  refreshSecondaryButton.SetCaption(Gb("刷新小号"));
  purchaseThemeLabel.SetCaption(Gb("选择所属套装："));
  stoveGroup.SetCaption(Gb("我的炼炉"));
  recipeGroup.SetCaption(Gb("选择所要炼的卡片"));
  recipeThemeLabel.SetCaption(Gb("选择所需要炼制的卡片套装"));
  refineOrderGroup.SetCaption(Gb("炼卡（自顺）"));
  stealOrderGroup.SetCaption(Gb("炼卡（偷顺）"));
  generateOrdersButton.SetCaption(Gb("生成"));
  switchGroup.SetCaption(Gb("功能开关"));
  autoDrawBox.SetCaption(Gb("自动抽卡"));
  autoCollectBox.SetCaption(Gb("自动取卡"));
  exchangeAccountBox.SetCaption(Gb("指定换卡号"));
  autoStealBox.SetCaption(Gb("自动偷炉"));
  autoRefineBox.SetCaption(Gb("自动炼卡"));
  autoBuyBox.SetCaption(Gb("自动购卡"));
  stealAccountBox.SetCaption(Gb("指定偷炉号"));
  randomStealBox.SetCaption(Gb("随机偷炉号"));
  dailyRewardBox.SetCaption(Gb("自动取每天奖励"));
  clearSwitchesButton.SetCaption(Gb("清空"));
  saveSwitchesButton.SetCaption(Gb("保存"));
  switchAdGroup.SetCaption(Gb("广告招租"));
  redCaptionNote.SetCaption(Gb("以上红色字表示的未开放功能"));
  hiddenButton5.SetVisible(false);
  boxIndexList.SetVisible(false);

  Register(tabs1);
  Register(panelToggle);
  Register(tabs3);
  Register(statusBar);
  Register(about);

  Register(infoGroup, &tabs1, kInfoPage);
  for (Control* c : std::initializer_list<Control*>{&avatar, &userLabel, &nickLabel, &levelCaption, &levelLabel,
                                                    &moneyCaption, &moneyLabel, &expCaption, &expLabel,
                                                    &exchangeBoxCaption, &exchangeBoxLabel, &safeBoxCaption,
                                                    &safeBoxLabel, &drawButton, &selfRefreshTimer}) {
    Register(*c, &infoGroup);
  }
  Register(cardInfoGroup, &tabs1, kInfoPage);
  Register(activityLog, &cardInfoGroup);
  Register(adGroup, &tabs1, kInfoPage);

  Register(exchangeBoxGroup, &tabs1, kBoxesPage);
  Register(exchangeBoxList, &exchangeBoxGroup);
  Register(tabs2, &tabs1, kBoxesPage);
  Register(safeBoxList, &tabs2, kSafeBoxPage);
  Register(marketList, &tabs2, kMarketPage);
  Register(marketCountdown, &tabs2, kMarketPage);
  Register(marketTimer, &tabs2, kMarketPage);
  Register(nextMarketList, &tabs2, kNextMarketPage);
  Register(nextMarketCountdown, &tabs2, kNextMarketPage);
  Register(refreshSecondaryButton, &tabs2, kSecondaryPage);
  Register(themeChooser, &tabs2, kSecondaryPage);
  Register(themeCards, &tabs2, kSecondaryPage);
  Register(secondaryList, &tabs2, kSecondaryPage);
  Register(purchaseThemeLabel, &tabs2, kPurchasePage);
  Register(purchaseThemeChooser, &tabs2, kPurchasePage);
  Register(purchaseList, &tabs2, kPurchasePage);

  Register(stoveGroup, &tabs1, kStovePage);
  Register(stoveList, &stoveGroup);
  Register(stoveTimer, &stoveGroup);
  Register(recipeGroup, &tabs1, kStovePage);
  Register(recipeThemeLabel, &recipeGroup);
  Register(recipeThemeChooser, &recipeGroup);
  Register(recipeList, &recipeGroup);
  Register(refineOrderGroup, &recipeGroup);
  Register(refineOrderEdit, &refineOrderGroup);
  Register(stealOrderGroup, &recipeGroup);
  Register(stealOrderEdit, &stealOrderGroup);
  Register(generateOrdersButton, &recipeGroup);

  Register(switchGroup, &tabs1, kSwitchPage);
  for (Control* c : std::initializer_list<Control*>{&autoDrawBox, &autoCollectBox, &exchangeAccountBox, &autoStealBox,
                                                    &autoRefineBox, &autoBuyBox, &stealAccountBox, &stealAccountEdit,
                                                    &randomStealBox, &dailyRewardBox, &secondaryAccountsEdit}) {
    Register(*c, &switchGroup);
  }
  Register(clearSwitchesButton, &tabs1, kSwitchPage);
  Register(saveSwitchesButton, &tabs1, kSwitchPage);
  Register(switchAdGroup, &tabs1, kSwitchPage);
  Register(redCaptionNote, &switchAdGroup);

  Register(hiddenButton5, &tabs3, 0);
  Register(boxIndexList, &tabs3, 0);

  AddColumns();
  BuildMenus();
}

void MainWindow::AddColumns() {
  Columns(exchangeBoxList, {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"卡片ID", 0}, {"套装ID", 0}});
  Columns(safeBoxList, {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"卡片id", 0}, {"套装ID", 0}});
  for (ListView* market : {&marketList, &nextMarketList}) {
    Columns(*market, {{"序", 25}, {"卡片名", 100}, {"金币", 40}, {"所属套装", 100}, {"id", 0}, {"套装ID", 0}});
  }
  Columns(purchaseList, {{"序", 25}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 100}, {"id", 0}, {"theme_id", 0}});
  Columns(secondaryList, {{"序", 0}, {"卡片名", 100}, {"价值", 37}, {"所属套装", 85}, {"好友QQ", 85}, {"限制", 50}});
  Columns(stoveList, {{"序", 25},
                      {"炉", 0},
                      {"卡片名称", 100},
                      {"所属套装", 80},
                      {"剩余时间", 75},
                      {"ID", 0},
                      {"所属套装ID", 0},
                      {"time", 0},
                      {"opuin", 0},
                      {"type", 0},
                      {"quka", 0},
                      {"分类", 0}});
  Columns(recipeList, {{"序", 0},
                       {"卡片名称", 95},
                       {"币", 30},
                       {"所需卡片", 220},
                       {"时分", 45},
                       {"ID", 0},
                       {"所需卡片ID", 0},
                       {"喀喀喀", 0}});
  Columns(boxIndexList, {{"序", 25}, {"卡片名", 100}, {"卡片ID", 50}, {"套装ID", 50}, {"tt", 50}});
}

void MainWindow::BuildMenus() {
  Items(trayMenu, {"显示", "隐藏", "设置", "-", "重新登录", "退出"});
  Items(otherMenu, {"更新数据", "升级保险箱", "升级交换箱"});
  Items(helpMenu, {"打开官方网站", "版本", "联系方式"});
  Items(exchangeBoxMenu, {"放入保险箱", "抽卡", "-", "卖掉卡片(单)", "卖掉卡片(全)", "-", "刷新换卡箱"});
  Items(safeBoxMenu, {"放入换卡箱", "-", "刷新保险箱"});
  Items(friendMenu, {"好友交换卡片"});
  Items(marketMenu, {"交换卡片"});
  Items(purchaseMenu, {"购买卡片", "预约换卡(未开放)"});
  Items(refineMenu, {"自炼", "偷炉", "打开网页窗口", "-", "加入炼卡(自)", "加入偷炉(自)", "-", "按照自练顺炼",
                     "按照偷练顺炼"});
  stoveMenu.AddSubmenu(refineMenu);
  Items(stoveMenu, {"取卡", "取消", "-", "刷新炼炉箱"});
  for (Menu* m : {&exchangeBoxMenu, &safeBoxMenu, &friendMenu, &marketMenu, &purchaseMenu, &stoveMenu,
                  &chooseRefineMenu}) {
    contextMenus.AddSubmenu(*m);
  }
}

void MainWindow::TogglePanel() {
  Rect toggle = panelToggle.Geometry();
  if (Geometry().width != kNarrowWidth) {
    Resize(kNarrowWidth, Geometry().height);
    toggle.x = 347;
  } else {
    Resize(kWideWidth, Geometry().height);
    toggle.x = 797;
  }
  panelToggle.SetGeometry(toggle);
}

}  // namespace tallowby::ui
