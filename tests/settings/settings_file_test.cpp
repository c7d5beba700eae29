// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "settings/scratch_dir.h"
#include "text/encoding.h"

namespace tallowby::settings {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using text::Gb;

// Checks that one account's settings live in config.ini, in a section named after the account,
// under keys held as GBK bytes. Expected names are written as UTF-8 literals and converted with Gb
// before they are compared. SettingsFile is tested through the bytes it writes and the switches it
// reads back, and the order strings through OrderHead and DropOrderHead.
TEST(SettingsKeys, AreTheGbkNames) {
  const std::vector<std::pair<std::string_view, const char*>> names = {
      {keys::kAutoCollect, "自动取卡"},        {keys::kAutoSteal, "自动偷炉"},
      {keys::kAutoRefine, "自动炼卡"},         {keys::kAutoBuy, "自动购卡"},
      {keys::kUseStealFriend, "指定偷炉号"},   {keys::kStealFriend, "指定偷炉炼账号"},
      {keys::kUseExchangeAccount, "指定换卡号"}, {keys::kSecondaryAccounts, "指定小号"},
      {keys::kRefineOrder, "自炉炼卡顺序"},    {keys::kStealOrder, "偷炉炼卡顺序"},
  };
  for (const auto& [key, utf8] : names) EXPECT_EQ(key, Gb(utf8)) << utf8;
}

TEST(SettingsFile, DefaultsAreExactlyTheFiveKeysInOrder) {
  ScratchDir dir;
  const SettingsFile settings(dir.Path(), "12345");
  EXPECT_FALSE(settings.Exists());
  ASSERT_TRUE(settings.WriteDefaultSettings());
  EXPECT_EQ(settings.Path(), dir.Path() / "config.ini");
  EXPECT_EQ(ReadBytes(settings.Path()), "[12345]\r\n" + Gb("自动取卡") + "=0\r\n" + Gb("自动偷炉") + "=0\r\n" +
                                            Gb("偷炉炼卡顺序") + "=\r\n" + Gb("指定偷炉号") + "=\r\n" +
                                            Gb("指定偷炉炼账号") + "=\r\n");
  // Keys outside the five defaults are absent from the file and must still read as off or empty.
  EXPECT_FALSE(settings.IsOn(keys::kAutoRefine));
  EXPECT_FALSE(settings.IsOn(keys::kAutoBuy));
  EXPECT_EQ(settings.Read(keys::kRefineOrder), "");
}

TEST(SettingsFile, SavedSwitchesReplaceDefaultsOrJoinTheSection) {
  ScratchDir dir;
  const SettingsFile settings(dir.Path(), "12345");
  ASSERT_TRUE(settings.WriteDefaultSettings());
  // This key is not among the defaults, so it joins the end of the section. The next one is, so
  // its line changes in place at the top.
  ASSERT_TRUE(settings.Write(keys::kAutoRefine, "1"));
  ASSERT_TRUE(settings.Write(keys::kAutoCollect, "1"));
  EXPECT_EQ(ReadBytes(settings.Path()), "[12345]\r\n" + Gb("自动取卡") + "=1\r\n" + Gb("自动偷炉") + "=0\r\n" +
                                            Gb("偷炉炼卡顺序") + "=\r\n" + Gb("指定偷炉号") + "=\r\n" +
                                            Gb("指定偷炉炼账号") + "=\r\n" + Gb("自动炼卡") + "=1\r\n");
  EXPECT_TRUE(settings.IsOn(keys::kAutoRefine));
  EXPECT_TRUE(settings.IsOn(keys::kAutoCollect));
}

TEST(SettingsFile, AccountNumberTypedWithSpacesFindsItsOwnSection) {
  ScratchDir dir;
  // Section names are written without surrounding blanks, so the padded number has to find that
  // same section when reading.
  const SettingsFile settings(dir.Path(), " 12345 ");
  ASSERT_TRUE(settings.Write(keys::kStealFriend, "777"));
  EXPECT_EQ(settings.Read(keys::kStealFriend), "777");
}

TEST(SettingsFile, SwitchIsOnOnlyWhenItConvertsToOne) {
  ScratchDir dir;
  const SettingsFile settings(dir.Path(), "12345");
  EXPECT_FALSE(settings.IsOn(keys::kAutoCollect)) << "missing file";
  // The leading number decides: "01" and "1abc" convert to 1, while "11" converts to 11 and stays
  // off.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},  {"01", true},  {" 1 ", true},  {"1abc", true}, {"", false},
      {"0", false}, {"2", false},  {"11", false},  {"-1", false},  {"x", false},
  };
  for (const auto& [value, on] : cases) {
    ASSERT_TRUE(settings.Write(keys::kAutoCollect, value));
    EXPECT_EQ(settings.IsOn(keys::kAutoCollect), on) << "\"" << value << "\"";
  }
}

TEST(Order, HeadAndDrop) {
  struct Case {
    std::string order;
    std::optional<int> head;
    std::string rest;
  };
  // An entry counts only when a "|" closes it, so "101" has no head and is left whole when
  // dropping. An empty or non-numeric entry does have a head, with the value 0: "x|7|" gives 0 and
  // leaves "7|".
  const std::vector<Case> cases = {
      {"101|205|", 101, "205|"}, {"85|", 85, ""}, {"", std::nullopt, ""}, {"101", std::nullopt, "101"},
      {"|5|", 0, "5|"},          {"x|7|", 0, "7|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrderHead(c.order), c.head) << c.order;
    EXPECT_EQ(DropOrderHead(c.order), c.rest) << c.order;
  }
}

}  // namespace
}  // namespace tallowby::settings
