// SPDX-License-Identifier: GPL-3.0-or-later
// 重新登录 as another account: from then on every editor and consumer of the settings works on
// that account's own config.ini, made with its folder as at a first start.

#include <gtest/gtest.h>

#include <string>

#include "gamedata/card_catalogue.h"
#include "settings/settings_file.h"
#include "support/client_fixture.h"
#include "ui/main_window.h"

namespace tallowby::e2e {
namespace {

using testing::ReadBytes;
using text::Gb;
namespace keys = settings::keys;

class ReLoginSettings : public ClientFixture {
 protected:
  // Logs in again through the tray menu, as a user does, while the main window keeps running.
  void ReLogin(const std::string& qq) {
    client_->Window().menus.trayMenu.Choose("重新登录");
    ui::LoginWindow* login = client_->LoginWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_FALSE(login->Closed());
    TypeLogin(qq, "secret", kCode)(*login);
    ASSERT_TRUE(login->Closed());
    ASSERT_EQ(client_->State().session.qq, qq);
  }

  std::string Name(int id) const { return client_->Context().catalogue.Card(id).name; }
};

TEST_F(ReLoginSettings, AnotherAccountWorksOnItsOwnSettingsFile) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  ui::MainWindow& window = client.Window();

  // Account A saves its switches and orders through the two pages.
  window.tabs1.SelectPage(ui::MainWindow::kSwitchPage);
  window.switches.autoCollectBox.SetChecked(true);
  window.switches.autoRefineBox.SetChecked(true);
  window.switches.autoBuyBox.SetChecked(true);
  window.switches.stealAccountEdit.SetText("30003");
  window.switches.secondaryAccountsEdit.SetText("40004\r\n40005");
  window.switches.saveSwitchesButton.Click();
  window.tabs1.SelectPage(ui::MainWindow::kStovePage);
  window.stove.refineOrderEdit.SetText(Name(85) + "\r\n" + Name(86) + "\r\n");
  window.stove.stealOrderEdit.SetText(Name(87) + "\r\n");
  window.stove.generateOrdersButton.Click();
  const std::string aFile = ReadBytes(dir_.Path() / "10001" / "config.ini");
  ASSERT_EQ(client.Context().Setting(keys::kRefineOrder), "85|86|");
  ASSERT_TRUE(client.Context().IsOn(keys::kAutoCollect));
  window.tabs1.SelectPage(ui::MainWindow::kSwitchPage);

  ReLogin("20002");

  // B got its folder and the five defaults, as at a first start.
  EXPECT_EQ(ReadBytes(dir_.Path() / "20002" / "config.ini"),
            Gb("[20002]\r\n自动取卡=0\r\n自动偷炉=0\r\n偷炉炼卡顺序=\r\n指定偷炉号=\r\n指定偷炉炼账号=\r\n"));
  const gamedata::GameContext& context = client.Context();
  ASSERT_TRUE(context.settings.has_value());
  EXPECT_EQ(context.settings->Path(), dir_.Path() / "20002" / "config.ini");
  // What the automation reads is B's: no switch on, no orders.
  for (std::string_view key : {keys::kAutoCollect, keys::kAutoRefine, keys::kAutoBuy, keys::kAutoSteal}) {
    EXPECT_FALSE(context.IsOn(key)) << key;
  }
  EXPECT_EQ(context.Setting(keys::kRefineOrder), "");
  EXPECT_EQ(context.Setting(keys::kStealOrder), "");
  EXPECT_EQ(context.Setting(keys::kStealFriend), "");
  EXPECT_EQ(context.Setting(keys::kSecondaryAccounts), "");

  // The page on show and the order boxes show B's values at once, so 保存 cannot carry A's ticks over.
  EXPECT_FALSE(window.switches.autoCollectBox.Checked());
  EXPECT_FALSE(window.switches.autoRefineBox.Checked());
  EXPECT_EQ(window.switches.stealAccountEdit.Text(), "");
  EXPECT_EQ(window.switches.secondaryAccountsEdit.Text(), "");
  EXPECT_EQ(window.stove.refineOrderEdit.Text(), "");
  EXPECT_EQ(window.stove.stealOrderEdit.Text(), "");

  // 保存 and 生成 write B's file; A's stays as A left it.
  window.switches.autoStealBox.SetChecked(true);
  window.switches.saveSwitchesButton.Click();
  window.tabs1.SelectPage(ui::MainWindow::kStovePage);
  window.stove.refineOrderEdit.SetText(Name(90) + "\r\n");
  window.stove.generateOrdersButton.Click();
  EXPECT_TRUE(context.IsOn(keys::kAutoSteal));
  EXPECT_FALSE(context.IsOn(keys::kAutoCollect));
  EXPECT_EQ(context.Setting(keys::kRefineOrder), "90|");
  const std::string bFile = ReadBytes(dir_.Path() / "20002" / "config.ini");
  EXPECT_NE(bFile.find(Gb("自炉炼卡顺序=90|")), std::string::npos);
  EXPECT_EQ(bFile.find("10001"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir_.Path() / "10001" / "config.ini"), aFile);

  // Back to A: A's own values again, B's untouched.
  window.tabs1.SelectPage(ui::MainWindow::kSwitchPage);
  ReLogin("10001");
  EXPECT_TRUE(window.switches.autoCollectBox.Checked());
  EXPECT_EQ(window.switches.stealAccountEdit.Text(), "30003");
  EXPECT_EQ(context.Setting(keys::kRefineOrder), "85|86|");
  EXPECT_EQ(ReadBytes(dir_.Path() / "10001" / "config.ini"), aFile);
  EXPECT_EQ(ReadBytes(dir_.Path() / "20002" / "config.ini"), bFile);
}

TEST_F(ReLoginSettings, TheSameAccountAgainKeepsItsFileAndPages) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  ui::MainWindow& window = client.Window();
  window.tabs1.SelectPage(ui::MainWindow::kSwitchPage);
  window.switches.autoCollectBox.SetChecked(true);  // not saved yet
  const std::string before = ReadBytes(dir_.Path() / "10001" / "config.ini");
  ReLogin("10001");
  EXPECT_TRUE(window.switches.autoCollectBox.Checked()) << "an unsaved tick of the same account stays";
  EXPECT_EQ(ReadBytes(dir_.Path() / "10001" / "config.ini"), before);
}

}  // namespace
}  // namespace tallowby::e2e
