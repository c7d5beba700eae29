// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_settings.h"

#include <gtest/gtest.h>

#include "settings/scratch_dir.h"

namespace tallowby::history {
namespace {

// Reads the days to keep from small ini files, then opens stores in data directories that do and
// do not allow it. Each case has its own scratch directory, so no file is left over from the one
// before. A value that cannot be used gives the default and an error text, while a missing file or
// key gives the default without one.
TEST(ReadKeepDaysTest, TakesWholeDaysFromZeroUp) {
  struct Case {
    const char* ini;  // nullptr: no file
    int days;
    bool error;
  };
  // The number has to fill the whole value, so 30d is refused and not read as 30. 99999999999 does
  // not fit a 32-bit int and must not wrap to some other count.
  const std::vector<Case> cases = {
      {nullptr, kDefaultKeepDays, false},
      {"[hosts]\nserver=a:1\n", kDefaultKeepDays, false},
      {"[history]\nkeep-days=30\n", 30, false},
      {"[history]\nkeep-days = 0\n", 0, false},
      {"[history]\nkeep-days=-5\n", kDefaultKeepDays, true},
      {"[history]\nkeep-days=ten\n", kDefaultKeepDays, true},
      {"[history]\nkeep-days=30d\n", kDefaultKeepDays, true},
      {"[history]\nkeep-days=99999999999\n", kDefaultKeepDays, true},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    const auto ini = dir.Path() / "tallowby.ini";
    if (c.ini) testing::WriteBytes(ini, c.ini);
    std::string error;
    EXPECT_EQ(ReadKeepDays(ini, &error), c.days) << (c.ini ? c.ini : "no file");
    EXPECT_EQ(!error.empty(), c.error) << error;
  }
}

TEST(OpenDataDirHistoryTest, AnExistingDataDirectoryGainsTheStore) {
  testing::ScratchDir dir;
  testing::WriteBytes(dir.Path() / "user.dll", "saved accounts");
  // No ini file was written, so the store opens with the default number of days.
  const auto store = OpenDataDirHistory(dir.Path(), dir.Path() / "tallowby.ini");
  ASSERT_TRUE(store);
  // Only its owner may read what the player did.
  EXPECT_EQ(std::filesystem::status(dir.Path() / kHistoryFileName).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(OpenDataDirHistoryTest, AStoreThatCannotBeOpenedLeavesTheProgramWithoutHistory) {
  testing::ScratchDir dir;
  testing::WriteBytes(dir.Path() / kHistoryFileName, std::string(4096, 'x'));
  // The 4096 bytes are no SQLite database. The result is an empty pointer, which the caller can
  // test.
  EXPECT_FALSE(OpenDataDirHistory(dir.Path(), dir.Path() / "tallowby.ini"));
}

}  // namespace
}  // namespace tallowby::history
