// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby-headless --export-history, run as a player runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "history/history_csv.h"
#include "history/history_store.h"
#include "settings/scratch_dir.h"

namespace tallowby::headless {
namespace {

// Runs the real executable through a shell on a small prepared history and checks its exit status,
// its streams and the CSV. The fixture flushes three rows to a scratch directory, Export starts
// the program on that directory and collects what it left, and Cards reduces a CSV to card
// numbers, so a test compares which rows came out and in what order. The rows lie on both sides of
// midnight on 1 March, which lets the date filter show.
constexpr std::int64_t kMarch1 = 1772323200;  // 2026-03-01 00:00 UTC

// A status of -1 means the command did not exit normally, so it matches no status a test expects.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

class ExportHistoryTest : public ::testing::Test {
 protected:
  ExportHistoryTest() {
    std::string error;
    auto store = history::HistoryStore::Open(dir_.Path() / history::kHistoryFileName, &error);
    EXPECT_TRUE(store) << error;
    // Card 1 falls at 23:00 on 28 February, card 2 at 00:01 and card 3 at 02:00 on 1 March;
    // account 10001 holds cards 1 and 3.
    for (const auto& [account, time, card] : std::vector<std::tuple<std::string, std::int64_t, int>>{
             {"10001", kMarch1 - 3600, 1}, {"10002", kMarch1 + 60, 2}, {"10001", kMarch1 + 7200, 3}}) {
      history::HistoryRow row;
      row.account = account;
      row.time = time;
      row.kind = history::RowKind::kDraw;
      row.cardId = card;
      store->Append(row);
    }
    // The export runs in another process, which sees only what has reached the file.
    EXPECT_TRUE(store->Flush());
  }

  // The program with `arguments`, in UTC, its data in the scratch directory.
  Finished Export(const std::string& arguments) {
    const auto out = dir_.Path() / "stdout";
    const auto err = dir_.Path() / "stderr";
    // Paths are quoted here, but the arguments go in as they are, so a caller can pass several
    // options and must quote its own paths. With /dev/null as input, a read ends at once instead
    // of hanging the test.
    const std::string command = "TZ=UTC '" + std::string(TALLOWBY_HEADLESS_EXE) + "' --data-dir '" +
                                dir_.Path().string() + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::ReadBytes(out), testing::ReadBytes(err)};
  }

  // The card column of each line after the header.
  static std::vector<std::string> Cards(const std::string& csv) {
    std::vector<std::string> cards;
    std::size_t start = csv.find("\r\n") + 2;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = csv.substr(start, end - start);
      std::size_t comma = 0;
      // Passing three commas leaves the start of the fourth field:
      // "2026-02-28T23:00:00+00:00,10001,draw,1," gives "1".
      for (int i = 0; i < 3; ++i) comma = line.find(',', comma) + 1;
      cards.push_back(line.substr(comma, line.find(',', comma) - comma));
    }
    return cards;
  }

  testing::ScratchDir dir_;
};

TEST_F(ExportHistoryTest, WritesTheChosenRowsToTheFile) {
  const auto file = dir_.Path() / "out.csv";
  struct Case {
    std::string options;
    std::vector<std::string> cards;
  };
  // The cases share one file, so rows left from an earlier export would break the last case, which
  // expects a header alone and still status 0.
  for (const Case& c : std::vector<Case>{{"", {"1", "2", "3"}},
                                         {"--account 10001", {"1", "3"}},
                                         {"--since 2026-03-01", {"2", "3"}},
                                         {"--account 10002 --since 2026-03-02", {}}}) {
    SCOPED_TRACE(c.options);
    const Finished run = Export("--export-history " + c.options + " '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string csv = testing::ReadBytes(file);
    EXPECT_TRUE(csv.starts_with(std::string(history::kCsvHeader) + "\r\n")) << csv;
    EXPECT_EQ(Cards(csv), c.cards);
  }
}

TEST_F(ExportHistoryTest, ADashWritesToStandardOutput) {
  const Finished run = Export("--export-history -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Cards(run.out), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(run.out.starts_with("time,account,kind,"));
  // An hour before kMarch1 is still February; the fixed TZ keeps the offset at +00:00 on any
  // machine.
  EXPECT_NE(run.out.find("2026-02-28T23:00:00+00:00,10001,draw,1,"), std::string::npos);
}

TEST_F(ExportHistoryTest, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
  const Finished missing = Export("--export-history '" + (dir_.Path() / "no-such-dir" / "out.csv").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("out.csv"), std::string::npos) << missing.err;
  // A directory where the file should go: nothing may be half-written beside it either.
  std::filesystem::create_directory(dir_.Path() / "taken.csv");
  const Finished taken = Export("--export-history '" + (dir_.Path() / "taken.csv").string() + "'");
  EXPECT_EQ(taken.status, 1);
  // Checked after both failures, so a temporary file left by either one is caught.
  for (const std::string& name : dir_.Entries()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(ExportHistoryTest, BadCommandLinesSayWhy) {
  // Month 13 has the right shape but is no date; a bad command line gives 2, where a failed write
  // gives 1.
  const Finished bad = Export("--export-history x.csv --since 2026-13-01");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("YYYY-MM-DD"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "x.csv"));
}

}  // namespace
}  // namespace tallowby::headless
