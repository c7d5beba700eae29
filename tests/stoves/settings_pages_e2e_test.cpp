// SPDX-License-Identifier: GPL-3.0-or-later
// The settings pages in the composed client: after a login the pages edit the logged-in account's
// config.ini, with the card names of the catalogue the service served.

#include <gtest/gtest.h>

#include <string>

#include "gamedata/card_catalogue.h"
#include "settings/settings_file.h"
#include "support/client_fixture.h"
#include "text/text.h"

namespace tallowby::stoves {
namespace {

using text::Gb;

// Drives the composed client through a login, then edits settings through the widgets of two pages
// and checks the result in the file that the login put into the context. Selecting a page loads
// its controls from that file, so the test changes a control, switches pages and sees what was
// really stored.
class SettingsPagesFlow : public e2e::ClientFixture {};

TEST_F(SettingsPagesFlow, PagesEditTheLoggedInAccountsSettingsFile) {
  app::Client& client = NewClient();
  loginScript = TypeLogin("10001", "secret", e2e::kCode);
  ASSERT_TRUE(client.RunCreationSequence());
  ASSERT_TRUE(client.Context().settings);
  const settings::SettingsFile& file = *client.Context().settings;
  ASSERT_TRUE(file.Exists()) << "a new account gets its defaults";
  EXPECT_EQ(file.Path().parent_path().parent_path(), dir_.Path());
  ui::MainWindow& window = client.Window();

  // Ticked before the page is entered, so the false below must come from the load on selection and
  // not from the box's initial state.
  window.switches.autoRefineBox.SetChecked(true);
  window.tabs1.SelectPage(ui::MainWindow::kSwitchPage);
  EXPECT_FALSE(window.switches.autoRefineBox.Checked()) << "the defaults leave it off";
  window.switches.autoCollectBox.SetChecked(true);
  window.switches.saveSwitchesButton.Click();
  EXPECT_TRUE(client.Context().IsOn(settings::keys::kAutoCollect));

  int card = 1;
  while (card < gamedata::CardCatalogue::kMaxCardId && gamedata::Catalogue().Card(card).name.empty()) ++card;
  const std::string name = gamedata::Catalogue().Card(card).name;
  ASSERT_FALSE(name.empty()) << "the service's catalogue was loaded";
  window.tabs1.SelectPage(ui::MainWindow::kStovePage);
  window.stove.refineOrderEdit.SetText(name + "\r\n");
  window.stove.generateOrdersButton.Click();
  EXPECT_EQ(file.Read(settings::keys::kRefineOrder), text::Decimal(card) + "|");
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, Gb("生成成功"));
  EXPECT_EQ(messages_.back().title, "");

  // Without a click on 生成 the cleared box does not reach the file. Coming back turns the stored
  // card number and "|" into the name and a line end again.
  window.stove.refineOrderEdit.SetText("");
  window.tabs1.SelectPage(ui::MainWindow::kInfoPage);
  window.tabs1.SelectPage(ui::MainWindow::kStovePage);
  EXPECT_EQ(window.stove.refineOrderEdit.Text(), name + "\r\n");
}

}  // namespace
}  // namespace tallowby::stoves
