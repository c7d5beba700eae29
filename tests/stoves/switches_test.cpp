// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_pages_fixture.h"

namespace tallowby::stoves {
namespace {

using text::Gb;

// Drives the switches page through its controls and checks its link with the settings in both
// directions. Saving is a click on the save button, judged by the config file's bytes or the
// stored values; loading is LoadSwitches or a page selection, judged by the boxes and edits. Box
// states travel as strings of 0 and 1 that Tick applies and Ticks reads back, both by position in
// Boxes(). Positions 6 and 9 belong to boxes that are neither saved nor loaded, so their expected
// digit after a load is whatever the test set before it.
class SwitchesPageTest : public testing::SettingsPagesTest {
 protected:
  // Every check box of the page, stored or not, in the page's order.
  std::vector<ui::CheckBox*> Boxes() {
    // Tick and Ticks go by these positions, so moving an entry changes the meaning of the digit
    // strings in the tests below.
    return {&switches_.autoDrawBox,    &switches_.autoCollectBox, &switches_.autoStealBox,
            &switches_.autoRefineBox,  &switches_.stealAccountBox, &switches_.randomStealBox,
            &switches_.autoBuyBox,     &switches_.exchangeAccountBox, &switches_.dailyRewardBox};
  }
  // "1" for each ticked box of Boxes(), else "0": 选择框1..9 in order.
  std::string Ticks() {
    std::string ticks;
    for (const ui::CheckBox* box : Boxes()) ticks += box->Checked() ? '1' : '0';
    return ticks;
  }
  // The string may be shorter than Boxes(), which leaves the remaining boxes as they are, but
  // never longer, since the index isn't checked.
  void Tick(const std::string& ticks) {
    for (std::size_t i = 0; i < ticks.size(); ++i) Boxes()[i]->SetChecked(ticks[i] == '1');
  }
  std::string Utf8(const std::string& gb) const { return text::Gb18030ToUtf8(gb); }
};

TEST_F(SwitchesPageTest, SaveWritesTheSevenSwitchesThenTheStealAccountThenTheSecondaryAccounts) {
  ASSERT_TRUE(Settings().WriteDefaultSettings());
  // The third digit is the 0 behind 自动偷炉=0 below, and the eighth the one behind 指定换卡号=0.
  Tick("110111101");  // 自动抽卡 and the red-caption boxes 选择框6 and 9 ticked, 选择框8 clear
  switches_.stealAccountEdit.SetText("20002");
  switches_.secondaryAccountsEdit.SetText("30003\r\n40004");
  switches_.saveSwitchesButton.Click();
  // Comparing whole bytes also pins the line order and the untouched keys: 偷炉炼卡顺序 comes from the
  // defaults and must survive the save. The two typed lines become one comma-separated value.
  EXPECT_EQ(ConfigBytes(), Gb("[10001]\r\n自动取卡=1\r\n自动偷炉=0\r\n偷炉炼卡顺序=\r\n指定偷炉号=1\r\n指定偷炉炼账号=20002\r\n"
                              "自动炼卡=1\r\n自动购卡=1\r\n指定换卡号=0\r\n自动抽卡=1\r\n指定小号=30003,40004\r\n"));
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(messages_.empty()) << "saving shows no message";
}

TEST_F(SwitchesPageTest, SecondaryAccountsAreStoredOnlyWhileAutoBuyIsTicked) {
  struct Case {
    bool autoBuy;
    const char* typed;
    const char* stored;
  };
  // With auto-buy off the old 111 must stay. With it on, each line break turns into a comma, so a
  // trailing break leaves a trailing comma, and an empty edit overwrites 111 with nothing.
  const std::vector<Case> cases = {
      {false, "222\r\n333", "111"},      {true, "222\r\n333", "222,333"}, {true, "222\r\n333\r\n", "222,333,"},
      {true, "", ""},                    {true, "444", "444"},
  };
  for (const Case& c : cases) {
    // Reset for each case, so that a kept value can be told from one left by the case before.
    Store(settings::keys::kSecondaryAccounts, "111");
    switches_.autoBuyBox.SetChecked(c.autoBuy);
    switches_.secondaryAccountsEdit.SetText(c.typed);
    switches_.saveSwitchesButton.Click();
    EXPECT_EQ(Settings().Read(settings::keys::kSecondaryAccounts), c.stored) << c.autoBuy << " " << c.typed;
    EXPECT_EQ(Settings().Read(settings::keys::kAutoBuy), c.autoBuy ? "1" : "0");
  }
}

TEST_F(SwitchesPageTest, LoadTicksASwitchOnlyWhenItReadsAsOne) {
  struct Case {
    const char* value;
    bool ticked;
  };
  // 01 ticks the box, so the value counts as a number and not as text; 2 shows that being nonzero
  // isn't enough.
  const std::vector<Case> cases = {{"1", true}, {"01", true}, {"0", false}, {"", false}, {"2", false}, {"yes", false}};
  for (const Case& c : cases) {
    for (std::string_view key : {settings::keys::kAutoCollect, settings::keys::kAutoSteal, settings::keys::kAutoRefine,
                                 settings::keys::kUseStealFriend, settings::keys::kAutoBuy,
                                 settings::keys::kUseExchangeAccount, settings::keys::kAutoDraw}) {
      Store(key, c.value);
    }
    // Start from the opposite state, so a box that the load skips shows up as a wrong digit.
    Tick(c.ticked ? "000000000" : "111111111");
    LoadSwitches(switches_, context_);
    // The red-caption boxes 选择框6 and 9 keep whatever they showed.
    EXPECT_EQ(Ticks(), c.ticked ? "111110110" : "000001001") << '"' << c.value << '"';
  }
}

TEST_F(SwitchesPageTest, LoadShowsTheStealAccountAndOneSecondaryAccountPerLine) {
  Store(settings::keys::kStealFriend, "20002");
  Store(settings::keys::kSecondaryAccounts, "30003,40004");
  LoadSwitches(switches_, context_);
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "20002");
  EXPECT_EQ(switches_.secondaryAccountsEdit.Text(), "30003\r\n40004");
}

TEST_F(SwitchesPageTest, SavedPageLoadsBackAsSaved) {
  // Box 7 has to be ticked here, or the save would not store the secondary accounts. Box 6 is
  // ticked to show that it doesn't come back.
  Tick("011111110");
  switches_.stealAccountEdit.SetText("20002");
  switches_.secondaryAccountsEdit.SetText("30003\r\n40004\r\n");
  switches_.saveSwitchesButton.Click();
  // Blank the page first, so that what is checked afterwards can only come from the stored
  // settings.
  Tick("000000000");
  switches_.stealAccountEdit.SetText("");
  switches_.secondaryAccountsEdit.SetText("");
  LoadSwitches(switches_, context_);
  EXPECT_EQ(Ticks(), "011110110");
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "20002");
  EXPECT_EQ(switches_.secondaryAccountsEdit.Text(), "30003\r\n40004\r\n");
}

TEST_F(SwitchesPageTest, SelectingThePageReloadsItAndDropsUnsavedChanges) {
  Store(settings::keys::kAutoCollect, "1");
  Store(settings::keys::kStealFriend, "20002");
  SelectPage(ui::MainWindow::kSwitchPage);
  EXPECT_EQ(Ticks(), "010000000");
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "20002");

  // Changed on the page but not saved, so the stored values still differ from what is shown.
  Tick("001000000");
  switches_.stealAccountEdit.SetText("99999");
  SelectPage(ui::MainWindow::kStovePage);
  EXPECT_EQ(Ticks(), "001000000") << "another page leaves this one alone";
  SelectPage(ui::MainWindow::kSwitchPage);
  EXPECT_EQ(Ticks(), "010000000");
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "20002");
}

TEST_F(SwitchesPageTest, ClearButtonChangesNothing) {
  Store(settings::keys::kAutoCollect, "1");
  const std::string before = ConfigBytes();
  Tick("101010101");
  switches_.stealAccountEdit.SetText("20002");
  switches_.clearSwitchesButton.Click();
  EXPECT_EQ(Ticks(), "101010101");
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "20002");
  EXPECT_EQ(ConfigBytes(), before);
}

TEST_F(SwitchesPageTest, WithoutAnAccountSaveDoesNothingAndLoadShowsEverythingOff) {
  // Takes away the settings object that stands for the chosen account; save and load must both
  // cope with its absence.
  context_.settings.reset();
  Tick("111111111");
  switches_.stealAccountEdit.SetText("20002");
  switches_.secondaryAccountsEdit.SetText("30003");
  switches_.saveSwitchesButton.Click();
  EXPECT_TRUE(dir_.Entries().empty());
  EXPECT_EQ(Log(), "");
  SelectPage(ui::MainWindow::kSwitchPage);
  EXPECT_EQ(Ticks(), "000001001") << "only the red-caption boxes keep what they showed";
  EXPECT_EQ(switches_.stealAccountEdit.Text(), "");
  EXPECT_EQ(switches_.secondaryAccountsEdit.Text(), "");
}

TEST_F(SwitchesPageTest, AWriteThatFailsIsLoggedOnceNamingTheKeysNotSaved) {
  // The folder doesn't exist, so each write fails. The save still goes through all its keys and
  // reports them together in one line.
  context_.settings.emplace(dir_.Path() / "no-such-folder", "10001");
  // Ticking box 7 makes the save attempt 指定小号 too, which is why that key is in the expected list.
  Tick("000000100");
  switches_.saveSwitchesButton.Click();
  EXPECT_EQ(Log(), "[07:08:09][信息]无法写入设置文件config.ini，【自动取卡】【自动偷炉】【自动炼卡】【指定偷炉号】"
                   "【自动购卡】【指定换卡号】【自动抽卡】【指定偷炉炼账号】【指定小号】没有保存。\r\n");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace tallowby::stoves
