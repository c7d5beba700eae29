// SPDX-License-Identifier: GPL-3.0-or-later
// Where a goal is kept: the account's keys in config.ini, the coin floor in tallowby.ini, and the
// theme a player names on the command line.

#include "goal/goal_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gamedata/card_catalogue.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "text/encoding.h"

namespace tallowby::goal {
namespace {

// Opened in binary mode so that line breaks and encoded text are compared byte for byte as they
// lie on disk.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GoalSettings, TheGoalGoesIntoConfigIniInItsEncodingBesideTheOtherKeys) {
  testing::ScratchDir dir;
  const settings::SettingsFile file(dir.Path(), "10001");
  // A foreign key is written first, so the test can show that storing a goal leaves it in place.
  ASSERT_TRUE(file.Write(settings::keys::kAutoCollect, "1"));
  EXPECT_EQ(ReadGoal(file), StoredGoal{}) << "no goal before one is chosen";

  ASSERT_TRUE(WriteGoal(file, {7, true, false}));
  EXPECT_EQ(ReadGoal(file), (StoredGoal{7, true, false}));
  // Reads the raw file, since a round trip through ReadGoal would not show a wrong encoding. The
  // line break in each searched text also ends the value, so 7 cannot match 70.
  const std::string bytes = ReadAll(file.Path());
  EXPECT_NE(bytes.find(text::Gb("目标套装=7\r\n")), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(text::Gb("目标开启=1\r\n")), std::string::npos);
  EXPECT_NE(bytes.find(text::Gb("自动取卡=1\r\n")), std::string::npos) << "the other keys stay";

  // The same theme with both switches flipped shows that on and sell are stored separately.
  ASSERT_TRUE(WriteGoal(file, {7, false, true}));
  EXPECT_EQ(ReadGoal(file), (StoredGoal{7, false, true}));

  // A theme written by hand that is no number is no goal.
  ASSERT_TRUE(file.Write(keys::kGoalTheme, "abc"));
  EXPECT_EQ(ReadGoal(file).themeId, 0);
}

TEST(GoalSettings, KeepCoinsTakesAWholeNumberAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> coins;
  };
  // Empty text means 0, no floor, while nullopt means unreadable; the two must stay apart. Spaces
  // around the number are dropped. The last value has 19 digits and exceeds the largest int64,
  // 9223372036854775807, so it is refused rather than wrapped or cut.
  const Case cases[] = {
      {"", 0},           {"0", 0},        {" 250 ", 250},          {"1000000", 1000000},
      {"-5", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt}, {"9999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeepCoins(c.value), c.coins) << '"' << c.value << '"';
}

TEST(GoalSettings, KeepCoinsIsReadAndWrittenInSectionGoal) {
  testing::ScratchDir dir;
  const std::filesystem::path ini = dir.Path() / "tallowby.ini";
  EXPECT_EQ(ReadKeepCoins(ini), 0) << "no file: no floor";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // WriteKeepCoins opens the file. There is no goal section yet, so the write has to add one.
  std::ofstream(ini, std::ios::binary) << "[web]\nhosts=example.org\n";
  ASSERT_TRUE(WriteKeepCoins(ini, 300));
  EXPECT_EQ(ReadKeepCoins(ini), 300);
  EXPECT_NE(ReadAll(ini).find("hosts=example.org"), std::string::npos) << "other sections stay";
  EXPECT_FALSE(WriteKeepCoins(ini, -1));

  std::ofstream(ini, std::ios::binary) << "[goal]\nkeep-coins=lots\n";
  std::string error;
  // An unreadable value also returns 0, the same as no floor. Only the error text tells them
  // apart, so a caller that is about to spend coins has to look at it.
  EXPECT_EQ(ReadKeepCoins(ini, &error), 0);
  EXPECT_NE(error.find("keep-coins"), std::string::npos) << error;
}

TEST(GoalSettings, FindThemeByIdOrByItsNameTypedInUtf8) {
  gamedata::CardCatalogue catalogue;
  catalogue.SetTheme(3, {text::Gb("星砂海湾"), "0"});
  catalogue.SetTheme(4, {text::Gb("空套装"), "0"});  // a theme without cards
  catalogue.SetCard(21, {text::Gb("星砂画卷"), "3", "10"});
  struct Case {
    const char* typed;
    std::optional<int> theme;
  };
  // A name has to match in full: 星砂 only begins the theme's name and finds nothing. Names are
  // typed in UTF-8 but kept in the catalogue's encoding, so the lookup has to convert.
  const Case cases[] = {
      {"3", 3}, {" 3 ", 3}, {"星砂海湾", 3}, {" 星砂海湾 ", 3},
      {"4", std::nullopt}, {"空套装", std::nullopt},  // nothing to collect
      {"5", std::nullopt}, {"星砂", std::nullopt}, {"", std::nullopt}, {"0", std::nullopt}, {"99999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindTheme(c.typed, catalogue), c.theme) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace tallowby::goal
