// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_csv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "history_fixture.h"

namespace tallowby::history {
namespace {

// The times of the export are local: these tests read them in a zone that is fixed.
class UtcZone : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// A namespace-scope constant is set before main runs, so the environment is registered by the time
// gtest starts. Gtest owns the object and calls its SetUp once before the first test, which puts
// the zone in force for the whole test program.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcZone);

TEST(CsvFieldTest, QuotesOnlyWhatWouldBreakTheLine) {
  // A comma, a double quote, either line-end character or a blank at the edges forces quotes
  // around the field. Quotes inside are doubled, so say "hi" becomes "say ""hi""".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {"火龙", "火龙"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" padded ", "\" padded \""},
  };
  for (const auto& [value, field] : cases) EXPECT_EQ(CsvField(value), field) << value;
}

TEST(ParseDateTest, TakesRealDatesOnly) {
  EXPECT_EQ(ParseDate("2026-03-02"), kMonday);
  EXPECT_EQ(ParseDate("2024-02-29"), 1709164800);
  // A parser that normalised its input as mktime does would turn 2026-02-30 into 2026-03-02, so
  // the day has to be checked against its month. Fullwidth digits are refused as well.
  for (const char* bad : {"2026-02-30", "2026-13-01", "2026-3-2", "2026/03/02", "02-03-2026", "2026-03-02x", "",
                          "２０２６-03-02", "2026-00-10"}) {
    EXPECT_FALSE(ParseDate(bad)) << bad;
  }
}

TEST(IsoTimeTest, WritesTheLocalTimeWithItsOffset) {
  // 3661 seconds are one hour, one minute and one second, so an error in any of the three fields
  // shows.
  EXPECT_EQ(IsoTime(kMonday + 3661), "2026-03-02T01:01:01+00:00");
}

using ExportCsvTest = HistoryFixture;

TEST_F(ExportCsvTest, OneQuotedLinePerRowUnderTheHeader) {
  auto store = Open();
  HistoryRow purchase = Event("10001", kMonday, RowKind::kPurchase, 12);
  purchase.cardName = "龙,\"王\"";
  purchase.themeId = 3;
  purchase.coins = 150;
  HistoryRow collect = Event("10001", kMonday + 1, RowKind::kCollect, 11);
  collect.slot = 2;
  collect.delay = 9;
  HistoryRow refine = Refine("10001", kMonday + 2, 3600);
  refine.bought = true;
  HistoryRow move = Event("10001", kMonday + 3, RowKind::kMove, 14);
  move.from = Box::kExchangeBox;
  move.to = Box::kSafeBox;
  Write(*store, {purchase, collect, refine, move, Sample("10001", kMonday + 4, 500), Sample("10002", kMonday + 5, 1)});

  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(store->ExportCsv(out, {"10001", std::nullopt}, &error)) << error;
  // Fields a kind does not use stay empty but keep their commas, so each line has the same
  // columns. The row of 10002 is missing because the filter names 10001.
  EXPECT_EQ(out.str(),
            std::string(kCsvHeader) + "\r\n" +
                "2026-03-02T00:00:00+00:00,10001,purchase,12,\"龙,\"\"王\"\"\",3,,,,,,,150,,,,,,\r\n"
                "2026-03-02T00:00:01+00:00,10001,collect,11,,,2,own,9,,,,,,,,,,\r\n"
                "2026-03-02T00:00:02+00:00,10001,refine,7,,,,,,1 2 3,bought,3600,,,,,,,\r\n"
                "2026-03-02T00:00:03+00:00,10001,move,14,,,,,,,,,,exchange,safe,,,,\r\n"
                "2026-03-02T00:00:04+00:00,10001,sample,,,,,,,,,,500,,,1000,3,10,1\r\n");
}

TEST_F(ExportCsvTest, AStreamThatFailsIsAnError) {
  auto store = Open();
  Write(*store, {Sample("10001", kMonday)});
  std::ostringstream out;
  // The stream is already bad when the export starts, so its writes are lost without an exception.
  // ExportCsv has to look at the stream's state to notice.
  out.setstate(std::ios::badbit);
  std::string error;
  EXPECT_FALSE(store->ExportCsv(out, {}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tallowby::history
