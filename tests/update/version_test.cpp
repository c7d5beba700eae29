// SPDX-License-Identifier: GPL-3.0-or-later
// The version answer, which offers count as newer, the download address, the progress bar's
// per cent and the Windows swap script.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/encoding.h"
#include "update/update_batch.h"
#include "update/update_check.h"
#include "update/update_window_controller.h"
#include "update/version.h"

namespace tallowby::update {
namespace {

using text::Gb;

// The running version as the program itself would spell it, in the GB18030 bytes that Gb makes
// from this file's UTF-8 literals. Both VersionAnswer tests measure against it, so changing its
// number changes which rows below count as equal, older or newer.
const std::string kRunning = Gb("Tallowby魔卡 v1.4");

// The comparison is byte for byte, so a trailing line break or another encoding of the same text
// is already Different. An error page lands there too: Different alone does not mean an update is
// on offer, which is what IsNewerVersion decides in the next test.
TEST(VersionAnswer, OnlyTheExactOwnTextIsCurrentAndOnlyNothingIsNoAnswer) {
  struct Case {
    std::string answer;
    VersionAnswer expected;
  };
  const Case cases[] = {
      {Gb("Tallowby魔卡 v1.4"), VersionAnswer::Current},
      {"", VersionAnswer::NoAnswer},
      {Gb("Tallowby魔卡 v1.4\r\n"), VersionAnswer::Different},
      {Gb("Tallowby魔卡 v1.4\n"), VersionAnswer::Different},
      {Gb("tallowby魔卡 v1.4"), VersionAnswer::Different},
      {Gb("Tallowby魔卡 V1.4"), VersionAnswer::Different},
      {Gb("Tallowby魔卡 v1.5"), VersionAnswer::Different},
      {Gb(" Tallowby魔卡 v1.4"), VersionAnswer::Different},
      {"<html>502 Bad Gateway</html>", VersionAnswer::Different},
      {"Tallowby\xe9\xad\x94\xe5\x8d\xa1 v1.4", VersionAnswer::Different},  // the same text in UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyVersionAnswer(c.answer, kRunning), c.expected) << text::Gb18030ToUtf8(c.answer);
  }
}

TEST(VersionAnswer, AnOfferIsNewerOnlyForThisProgramWithAHigherNumber) {
  struct Case {
    // Kept in UTF-8 and converted in the loop, so a failure message can print it as it stands.
    const char* offered;
    bool newer;
  };
  const Case cases[] = {
      {"Tallowby魔卡 v1.5", true},
      {"Tallowby魔卡 v2", true},
      {"Tallowby魔卡 v1.4.1", true},
      {"Tallowby魔卡 v1.10", true},  // numbers, not text: 10 > 4
      {"Tallowby魔卡 v1.4", false},
      {"Tallowby魔卡 v1.4.0", false},  // the same version
      {"Tallowby魔卡 v1.3", false},
      {"Tallowby魔卡 v0.9.9", false},
      {"Other v9.9", false},
      {"tallowby魔卡 v1.5", false},
      {"Tallowby魔卡 v1.5\r\n", false},
      {"Tallowby魔卡 v1.5 ", false},
      {"Tallowby魔卡 v1..5", false},
      {"Tallowby魔卡 v1.5.", false},
      {"Tallowby魔卡 v", false},
      {"Tallowby魔卡 v1.5a", false},
      {"Tallowby魔卡 v1.9999999999", false},  // a part beyond nine digits
      {" v1.5", false},
      {"Tallowby魔卡 1.5", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNewerVersion(Gb(c.offered), kRunning), c.newer) << c.offered;
  }
  EXPECT_TRUE(IsNewerVersion(Gb("Tallowby魔卡 v1.10"), Gb("Tallowby魔卡 v1.9")));
  // A running text that cannot be parsed yields false even for a well-formed offer.
  EXPECT_FALSE(IsNewerVersion(Gb("Tallowby魔卡 v1.5"), "not a version"));
}

// An empty result means no usable address: a path without a host, a path lacking its leading
// slash, or a scheme other than http and https. Blanks around the address are trimmed, and the
// scheme is recognised in either case but returned as written.
TEST(DownloadAddress, APathLiesOnTheUpdateHostAndAWholeAddressStaysAsItIs) {
  struct Case {
    const char* address;
    const char* host;
    const char* url;
  };
  const Case cases[] = {
      {"/download/tallowby", "127.0.0.1:8080", "http://127.0.0.1:8080/download/tallowby"},
      {"  /download/tallowby  ", "updates.example", "http://updates.example/download/tallowby"},
      {"HTTP://mirror.example/t", "updates.example", "HTTP://mirror.example/t"},
      {"https://mirror.example/t", "", "https://mirror.example/t"},
      {"/download/tallowby", "", ""},
      {"", "updates.example", ""},
      {"download/tallowby", "updates.example", ""},
      {"file:///etc/passwd", "updates.example", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveDownloadUrl(c.address, c.host), c.url) << c.address << " on " << c.host;
  }
}

// Results stay within 0 to 100, so 150 of 100 gives 100 and -1 of 100 gives 0. Rounding lets 199
// of 200 (99.5) show 100 before the last byte is in.
TEST(UpdateProgress, PerCentIsRoundedAndZeroWhileTheTotalIsUnknown) {
  struct Case {
    // The row with 3 << 40 of 4 << 40 needs 64 bits; narrowing to 32 would lose its 75.
    std::int64_t received, total;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 0},   {5000, 0, 0},   {0, 100, 0},     {50, 100, 50},   {1, 3, 33},  {2, 3, 67},
      {1, 200, 1},  // 0.5 rounds up
      {199, 200, 100}, {100, 100, 100}, {150, 100, 100}, {-1, 100, 0}, {1, -5, 0},
      {std::int64_t{3} << 40, std::int64_t{4} << 40, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(UpdateBatch, SwapsKillsAndRestartsUnderTheExecutablesOwnQuotedName) {
  // Comparing the whole text pins the order too. Windows will not delete a running executable, so
  // the kill comes first, and ren refuses an existing target, so Del precedes it. The empty quotes
  // after start are the window title; without them the quoted name would be taken for it.
  EXPECT_EQ(UpdateBatchText(Gb("Tallowby魔卡.exe")),
            Gb("@echo off\r\n"
               "Taskkill /f /im \"Tallowby魔卡.exe\"\r\n"
               "Del \"Tallowby魔卡.exe\"\r\n"
               "ren \"Tallowby魔卡.exe.tmp\" \"Tallowby魔卡.exe\"\r\n"
               "start \"\" \"Tallowby魔卡.exe\"\r\n"
               "Del %0\r\n"
               "Exit"));
  // A renamed executable keeps its name; blanks stay inside the quotes and '%' is not expanded.
  const std::string renamed = UpdateBatchText(Gb("my cards 100%.exe"));
  // In a batch file %% stands for one literal per cent sign.
  EXPECT_NE(renamed.find("Taskkill /f /im \"my cards 100%%.exe\"\r\n"), std::string::npos);
  // Only the target follows the executable's name; the source of the rename stays the same .tmp
  // name.
  EXPECT_NE(renamed.find(Gb("ren \"Tallowby魔卡.exe.tmp\" \"my cards 100%%.exe\"\r\n")), std::string::npos);
  EXPECT_NE(renamed.find("start \"\" \"my cards 100%%.exe\"\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tallowby::update
