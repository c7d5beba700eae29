// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/activity_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game_context.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// Covers the activity log from the edit box to the file on disk. ActivityLog stamps and numbers
// each line, shows it in the box and keeps a shorter list of recent lines for readers; both drop
// their oldest lines at a limit. RotatingLogFile writes lines to a file that must be opened first,
// and renames it to numbered old files when the next line would exceed the size. The last test
// follows a warning from GameContext into the same box.
std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(ActivityLog, KeepsTheLatestLinesOnly) {
  ui::EditBox box("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine);
  ActivityLog log(box);
  for (std::size_t i = 1; i <= ActivityLog::kMaxLines + 3; ++i) log.Append("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(LineCount(box.Text()), ActivityLog::kMaxLines);
  // "[HH:MM:SS]line 4\r\n" is now the oldest line.
  EXPECT_EQ(box.Text().substr(10, 8), "line 4\r\n");
  EXPECT_TRUE(box.Text().ends_with("line " + std::to_string(ActivityLog::kMaxLines + 3) + "\r\n"));
}

TEST(ActivityLog, NumbersEveryLineAndKeepsTheLatestForReaders) {
  ui::EditBox box("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine);
  ActivityLog log(box);
  EXPECT_EQ(log.LastSequence(), 0u);
  EXPECT_TRUE(log.Recent()->empty());
  // Five lines too many: numbers 1 to 5 fall out and the list starts at 6. Numbers are not reused
  // or shifted when lines are dropped.
  const std::size_t total = ActivityLog::kRecentLines + 5;
  for (std::size_t i = 1; i <= total; ++i) log.Append("line " + std::to_string(i) + "\r\n");
  const auto recent = log.Recent();
  EXPECT_EQ(log.LastSequence(), total);
  ASSERT_EQ(recent->size(), ActivityLog::kRecentLines);
  EXPECT_EQ(recent->front().sequence, 6u);
  EXPECT_EQ(recent->front().text.substr(10), "line 6") << "the stamp kept, the line end not";
  EXPECT_EQ(recent->back().sequence, total);
  EXPECT_EQ(log.Recent(), recent) << "the same list until the next line";

  log.Append("one more\r\n");
  EXPECT_EQ(recent->back().sequence, total) << "a list handed out never changes";
  EXPECT_EQ(log.Recent()->back().sequence, total + 1);
  EXPECT_EQ(log.Recent()->front().sequence, 7u);
}

// A handler of the box that logs a line of its own (as a front end may) comes after the line it
// heard of, in numbers as in the box.
TEST(ActivityLog, ALineLoggedWhileAnotherIsShownGetsTheNextNumber) {
  ui::EditBox box("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine);
  ActivityLog log(box);
  // The handler is called for its own "echo" line as well; without this flag it would log again
  // and recurse without end.
  bool nested = false;
  // Declared after the box and the log, so the connection is cut before either is destroyed.
  runtime::ScopedConnection echo = box.appended.Connect([&](const std::string&) {
    if (nested) return;
    nested = true;
    log.Append("echo\r\n");
  });
  // The handler runs inside this call. The line must have its number before the box shows it, or
  // "echo" would take number 1.
  log.Append("first\r\n");
  const auto recent = log.Recent();
  ASSERT_EQ(recent->size(), 2u);
  EXPECT_TRUE((*recent)[0].text.ends_with("first"));
  EXPECT_EQ((*recent)[0].sequence, 1u);
  EXPECT_TRUE((*recent)[1].text.ends_with("echo"));
  EXPECT_EQ((*recent)[1].sequence, 2u);
}

std::vector<std::string> Names(const ScratchDir& dir) { return dir.Entries(); }

TEST(RotatingLogFile, RotatesBySizeAndKeepsThreeOldFiles) {
  ScratchDir dir;
  const std::filesystem::path path = dir.Path() / "activity.log";
  WriteBytes(path, "old\n");  // a file from an earlier run counts toward the size
  // 12 bytes per file and three old files. Two five-byte lines make 10 and fit; a third would make
  // 15, so the file rotates before it is written.
  RotatingLogFile file(path, 12, 3);
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("aaaa\n"));  // 4 + 5 = 9 bytes: fits
  EXPECT_EQ(Names(dir), std::vector<std::string>{"activity.log"});
  ASSERT_TRUE(file.Write("bbbb\n"));  // would make 14: rotates first
  EXPECT_EQ(ReadBytes(path), "bbbb\n");
  EXPECT_EQ(ReadBytes(dir.Path() / "activity.log.1"), "old\naaaa\n");
  // "cccc" joins "bbbb" in the current file; "dddd", "ffff" and "hhhh" each rotate first. With the
  // rotation for "bbbb" that makes four, and the fourth pushes the oldest file out.
  for (const char* line : {"cccc\n", "dddd\n", "eeee\n", "ffff\n", "gggg\n", "hhhh\n", "iiii\n"}) {
    ASSERT_TRUE(file.Write(line));
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"activity.log", "activity.log.1", "activity.log.2", "activity.log.3"}));
  // Two lines a file; the oldest file ("old", "aaaa") is gone.
  EXPECT_EQ(ReadBytes(path), "hhhh\niiii\n");
  EXPECT_EQ(ReadBytes(dir.Path() / "activity.log.1"), "ffff\ngggg\n");
  EXPECT_EQ(ReadBytes(dir.Path() / "activity.log.2"), "dddd\neeee\n");
  EXPECT_EQ(ReadBytes(dir.Path() / "activity.log.3"), "bbbb\ncccc\n");
}

TEST(RotatingLogFile, ALineLargerThanTheLimitStillGoesIntoAFileOfItsOwn) {
  ScratchDir dir;
  const std::filesystem::path path = dir.Path() / "activity.log";
  RotatingLogFile file(path, 4, 1);
  ASSERT_TRUE(file.Open());
  // At 10 bytes this is over the limit of 4, but it is written whole instead of being refused or
  // split. The next line, however short, then rotates.
  ASSERT_TRUE(file.Write("long line\n"));
  ASSERT_TRUE(file.Write("x\n"));
  EXPECT_EQ(ReadBytes(path), "x\n");
  EXPECT_EQ(ReadBytes(dir.Path() / "activity.log.1"), "long line\n");
}

TEST(RotatingLogFile, UnopenableFileWritesNothing) {
  ScratchDir dir;
  // The parent directory does not exist and Open() does not create it. A write after the failed
  // open reports false.
  RotatingLogFile file(dir.Path() / "missing" / "activity.log");
  EXPECT_FALSE(file.Open());
  EXPECT_FALSE(file.Write("x\n"));
}

TEST(GameContext, ASettingsFileOverTheLimitIsToldOnceAndReadsEmpty) {
  ScratchDir dir;
  ui::EditBox box("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine);
  GameContext context(box);
  // The file does not exist yet at this point; it is read when a setting is asked for, so writing
  // it afterwards still counts.
  context.UseSettings(settings::SettingsFile(dir.Path(), "10001"));
  // The switch is set to 1 ahead of the filler. Reading it as off below shows that the file is
  // refused as a whole, not read up to the limit.
  const std::string big = "[10001]\r\n" + std::string(settings::keys::kAutoCollect) + "=1\r\n;" +
                          std::string(settings::IniFile::kMaxBytes, 'x');
  WriteBytes(dir.Path() / "config.ini", big);
  EXPECT_FALSE(context.IsOn(settings::keys::kAutoCollect));
  EXPECT_FALSE(context.IsOn(settings::keys::kAutoCollect));
  // The write must fail too: saving on top of a refused reading would replace the user's file with
  // almost nothing. The last check compares the file byte for byte.
  EXPECT_FALSE(context.WriteSetting(settings::keys::kAutoCollect, "0"));
  // Compares everything after the first time stamp, so a second warning from any of the three
  // calls would fail here.
  EXPECT_EQ(box.Text().substr(10), TooLargeSettingsLine(big.size()));
  EXPECT_NE(text::Gb18030ToUtf8(box.Text()).find("超过1 MiB"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir.Path() / "config.ini"), big);
}

}  // namespace
}  // namespace tallowby::gamedata
