// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <thread>

#include "history_fixture.h"

namespace tallowby::history {
namespace {

// A second connection to the file, as another program would have.
class RawDb {
 public:
  // Waits for the lock as another program would: the store may still be busy with its own work
  // from the open (pruning, say) when a test takes the lock.
  explicit RawDb(const std::filesystem::path& path) {
    // SQLite creates the file on the first write if it is missing, which the refusal cases further
    // down use to build their databases.
    sqlite3_open(path.c_str(), &db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  bool Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Gives the first column of the first row, or -1 when there is none. A statement that could not
  // be prepared stays null, sqlite3_step then reports an error, and the result is -1 as well, so a
  // bad query is not taken for a count of 0.
  std::int64_t Count(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

using HistoryStoreTest = HistoryFixture;

TEST_F(HistoryStoreTest, EveryKindOfRowComesBackAsWritten) {
  HistoryRow collect = Event("10001", kMonday + 1, RowKind::kCollect, 11);
  collect.cardName = "火龙";
  collect.themeId = 4;
  collect.slot = 2;
  collect.stolen = true;
  collect.delay = 75;
  HistoryRow refine = Refine("10001", kMonday + 2, 3600);
  refine.bought = true;
  // A steal fills the same fields as a refine; only the kind set below tells them apart.
  HistoryRow steal = Refine("10001", kMonday + 3, 1800);
  steal.kind = RowKind::kSteal;
  HistoryRow purchase = Event("10001", kMonday + 4, RowKind::kPurchase, 12);
  purchase.coins = 150;
  HistoryRow sale = Event("10001", kMonday + 5, RowKind::kSale, 13);
  sale.coins = 30;
  HistoryRow move = Event("10001", kMonday + 6, RowKind::kMove, 14);
  move.from = Box::kSafeBox;
  move.to = Box::kExchangeBox;
  const HistoryRow draw = Event("10001", kMonday + 7, RowKind::kDraw, 15);
  const HistoryRow sample = Sample("10001", kMonday + 8, 999);
  // The list is in time order, the order in which ReadRows returns rows, so the two can be
  // compared directly. Whole rows are compared, so a field that is lost, or filled for a kind that
  // does not use it, fails the test.
  const std::vector<HistoryRow> rows = {collect, refine, steal, purchase, sale, move, draw, sample};

  auto store = Open();
  Write(*store, rows);
  EXPECT_EQ(store->ReadRows({}), rows);
}

TEST_F(HistoryStoreTest, RowsAreChosenByAccountAndStartTime) {
  auto store = Open();
  Write(*store, {Event("10001", kMonday, RowKind::kDraw), Sample("10002", kMonday + 10), Event("10001", kMonday + 20, RowKind::kDraw),
                 Sample("10001", kMonday + 30)});
  const auto times = [&](const ExportFilter& filter) {
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const HistoryRow& row : store->ReadRows(filter)) found.emplace_back(row.account, row.time - kMonday);
    return found;
  };
  using Found = std::vector<std::pair<std::string, std::int64_t>>;
  // A filter left at its defaults selects the rows of both accounts and puts them in one order by
  // time.
  EXPECT_EQ(times({}), (Found{{"10001", 0}, {"10002", 10}, {"10001", 20}, {"10001", 30}}));
  EXPECT_EQ(times({"10001", std::nullopt}), (Found{{"10001", 0}, {"10001", 20}, {"10001", 30}}));
  // The start time is inclusive: the row at exactly kMonday + 20 is part of the result.
  EXPECT_EQ(times({"10001", kMonday + 20}), (Found{{"10001", 20}, {"10001", 30}}));
  EXPECT_EQ(times({"", kMonday + 10}), (Found{{"10002", 10}, {"10001", 20}, {"10001", 30}}));
}

TEST_F(HistoryStoreTest, PerDayCountsEachKindOnItsDayAndOnlyTheAccountsOwn) {
  auto store = Open();
  // This one row is written twice below and has to count twice; equal rows are not merged.
  HistoryRow stolen = Event("10001", kMonday + 300, RowKind::kCollect);
  stolen.stolen = true;
  Write(*store, {
                    Refine("10001", kMonday + 100, 60), Refine("10001", kMonday + 200, 60), stolen, stolen,
                    Event("10001", kMonday + 400, RowKind::kCollect), Event("10001", kMonday + 500, RowKind::kPurchase),
                    Event("10001", kMonday + 600, RowKind::kDraw),
                    // Neither a sale, a move nor a steal is one of the day's counts.
                    Event("10001", kMonday + 700, RowKind::kSale), Event("10001", kMonday + 800, RowKind::kMove),
                    Event("10001", kMonday + 900, RowKind::kSteal),
                    Event("10001", kMonday + 2 * kDay + 5, RowKind::kDraw),
                    // Another account's work on the same day.
                    Refine("10002", kMonday + 100, 60), Event("10002", kMonday + 600, RowKind::kDraw),
                });
  const HistoryCharts charts = store->ReadCharts("10001", ChartRange::kWeek, kMonday + 2 * kDay + 3600);
  ASSERT_EQ(charts.perDay.size(), 8u);  // the seven days back and today, empty ones too
  // The range ends on Wednesday at 01:00 and starts seven days earlier at 01:00, on kMonday - 5 *
  // kDay. That first day lies only partly in the range but still has its entry, which makes eight
  // days and not seven.
  EXPECT_EQ(charts.perDay.front().day, kMonday - 5 * kDay);
  // Of the three collects two are stolen, and those count as stolen only: collected is 1 and
  // stolen is 2.
  EXPECT_EQ(charts.perDay[5], (DayCounts{kMonday, 2, 1, 2, 1, 1}));
  EXPECT_EQ(charts.perDay[6], (DayCounts{kMonday + kDay, 0, 0, 0, 0, 0}));
  EXPECT_EQ(charts.perDay[7], (DayCounts{kMonday + 2 * kDay, 0, 0, 0, 0, 1}));
  EXPECT_EQ(charts.from, kMonday + 2 * kDay + 3600 - 7 * kDay);
  EXPECT_EQ(charts.to, kMonday + 2 * kDay + 3600);
}

TEST_F(HistoryStoreTest, StoveUseSplitsRefinesOverTheDaysTheyRanAndTheTimeWatched) {
  auto store = Open();
  std::vector<HistoryRow> rows;
  // Day 0: one hour watched; day 1: two hours; day 2: not watched; day 3: ten minutes.
  for (int i = 0; i < 6; ++i) rows.push_back(Sample("10001", kMonday + 20 * 3600 + i * 600));
  for (int i = 0; i < 12; ++i) rows.push_back(Sample("10001", kMonday + kDay + i * 600));
  rows.push_back(Sample("10001", kMonday + 3 * kDay + 60));
  // Two hours from 23:00: one on day 0, one on day 1.
  rows.push_back(Refine("10001", kMonday + 23 * 3600, 7200));
  // A day's refine in ten watched minutes cannot be more than all of it.
  rows.push_back(Refine("10001", kMonday + 3 * kDay, kDay));
  // A steal runs in a friend's stove, not in one of the own.
  HistoryRow steal = Refine("10001", kMonday + kDay + 60, 7200);
  steal.kind = RowKind::kSteal;
  rows.push_back(steal);
  Write(*store, rows);

  const HistoryCharts charts = store->ReadCharts("10001", ChartRange::kWeek, kMonday + 3 * kDay + 7200);
  // Each sample stands for 600 watched seconds, and the divisor is four times the watched time of
  // the day. Day 0 has 6 * 600 = 3600 seconds watched and one hour of refining, which gives 0.25;
  // day 1 has 7200 watched and gives 0.125. The refine at 23:00 counts although the samples end at
  // 20:50, since only the totals of a day are compared. On day 3 even the two hours up to now
  // exceed 4 * 600 seconds, so the value is capped at 1. Day 2 has no samples and gets no entry,
  // not a zero.
  EXPECT_EQ(charts.stoveUse, (std::vector<DayStoveUse>{
                                 {kMonday, 3600.0 / (4 * 3600)},
                                 {kMonday + kDay, 3600.0 / (4 * 7200)},
                                 {kMonday + 3 * kDay, 1.0},
                             }));
}

TEST_F(HistoryStoreTest, ThemeLinesStartWithTheValueHeldWhenTheRangeBegins) {
  auto store = Open();
  const std::int64_t t0 = kMonday;
  const std::int64_t t1 = kMonday + 600;
  const std::int64_t t2 = kMonday + 3 * kDay;
  const std::int64_t t3 = kMonday + 3 * kDay + 600;
  Write(*store, {
                    Sample("10001", t0, 1, {{5, "花", 1, 10}}),
                    Sample("10001", t1, 1, {{5, "花", 1, 10}}),
                    Sample("10001", t2, 1, {{5, "花", 2, 10}, {6, "鸟", 1, 4}}),
                    Sample("10001", t3, 1, {{5, "花", 2, 10}, {6, "鸟", 1, 4}}),
                });
  // Only the changes are kept.
  EXPECT_EQ(RawDb(Path()).Count("SELECT count(*) FROM theme_progress"), 3);

  const std::int64_t now = t3 + 60;
  const HistoryCharts charts = store->ReadCharts("10001", ChartRange::kDay, now);
  const std::int64_t from = now - kDay;
  ASSERT_EQ(charts.themes.size(), 2u);
  // The value 1 was stored at t0, days before the range, and is carried forward to its first
  // moment. The point at t3 has no stored change behind it: the line is drawn on to the newest
  // sample with the last known value.
  EXPECT_EQ(charts.themes[0], (ThemeSeries{5, "花", {{from, 1, 10}, {t2, 2, 10}, {t3, 2, 10}}}));
  // This theme has no value from before the range, so its line starts at its first sample and
  // nothing is made up for the time before.
  EXPECT_EQ(charts.themes[1], (ThemeSeries{6, "鸟", {{t2, 1, 4}, {t3, 1, 4}}}));

  const HistoryCharts all = store->ReadCharts("10001", ChartRange::kAll, now);
  // With kAll the range begins at the account's first row, so no value needs to be carried in. The
  // unchanged sample at t1 adds no point.
  EXPECT_EQ(all.from, t0);
  EXPECT_EQ(all.themes[0].points, (std::vector<ThemePoint>{{t0, 1, 10}, {t2, 2, 10}, {t3, 2, 10}}));
}

TEST_F(HistoryStoreTest, ThemeValuesKnownBeforeAReopenAreNotWrittenAgain) {
  {
    // The inner block closes this store, so the next one can learn the last theme values only from
    // the file.
    auto store = Open();
    Write(*store, {Sample("10001", kMonday, 1, {{5, "花", 1, 10}})});
  }
  auto store = Open();
  Write(*store, {Sample("10001", kMonday + 600, 1, {{5, "花", 1, 10}}), Sample("10001", kMonday + 1200, 1, {{5, "花", 2, 10}})});
  // One line comes from the first store and one from the change to 2 at kMonday + 1200. The sample
  // at kMonday + 600 repeats the stored value and adds none.
  EXPECT_EQ(RawDb(Path()).Count("SELECT count(*) FROM theme_progress"), 2);
}

TEST_F(HistoryStoreTest, AYearOfSamplesIsThinnedToPointsAScreenCanShow) {
  auto store = Open();
  std::vector<HistoryRow> rows;
  // 3000 samples 28 seconds apart cover 84000 seconds, less than the 86400 of kDay, so all of them
  // are in the range. The coins equal the index, which lets the checks below match a point to its
  // sample.
  for (int i = 0; i < 3000; ++i) rows.push_back(Sample("10001", kMonday + i * 28, i));
  Write(*store, rows);
  const HistoryCharts charts = store->ReadCharts("10001", ChartRange::kDay, kMonday + 3000 * 28);
  ASSERT_FALSE(charts.profile.empty());
  EXPECT_LE(charts.profile.size(), 1001u);
  // The lower bound matters too: thinning that left only a handful of points would pass the upper
  // one.
  EXPECT_GT(charts.profile.size(), 500u);
  EXPECT_TRUE(std::is_sorted(charts.profile.begin(), charts.profile.end(),
                             [](const ProfilePoint& a, const ProfilePoint& b) { return a.time < b.time; }));
  // Each point is a real sample, and the newest one is there.
  EXPECT_EQ(charts.profile.back(), (ProfilePoint{kMonday + 2999 * 28, 2999, 5998, 3, 10, 1}));
  for (const ProfilePoint& point : charts.profile) EXPECT_EQ((point.time - kMonday) / 28, point.coins);
}

TEST_F(HistoryStoreTest, AFullQueueDropsSamplesBeforeEvents) {
  HistoryOptions options = Options();
  options.queueLimit = 3;
  auto store = Open(options);
  // Another program holds the write lock: the writer waits, and the queue fills.
  RawDb other(Path());
  ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
  store->Append(Sample("10001", kMonday));
  // Gives the writer time to take the first sample out of the queue. The checks accept both
  // outcomes, so the test does not depend on this pause being long enough.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  store->Append(Event("10001", kMonday + 1, RowKind::kDraw));
  store->Append(Sample("10001", kMonday + 2));
  store->Append(Event("10001", kMonday + 3, RowKind::kDraw));
  store->Append(Sample("10001", kMonday + 4));
  // If the writer holds the first sample, the queue is full with the rows at 1, 2 and 3. The
  // sample at 4 and this event then each cost one sample, and the three events remain.
  store->Append(Event("10001", kMonday + 5, RowKind::kDraw));
  // The lock has to be released before the flush, which needs the writer to get through.
  ASSERT_TRUE(other.Exec("COMMIT"));
  ASSERT_TRUE(store->Flush());

  std::vector<std::int64_t> kept;
  for (const HistoryRow& row : store->ReadRows({})) kept.push_back(row.time - kMonday);
  // The first sample went to the writer before the lock was seen, or was the first to be dropped.
  const bool firstKept = !kept.empty() && kept.front() == 0;
  EXPECT_EQ(kept, firstKept ? (std::vector<std::int64_t>{0, 1, 3, 5}) : (std::vector<std::int64_t>{1, 3, 5}));
  // The samples at 2 and 4 are lost in either case; the third loss is the first sample, when it
  // was still in the queue.
  EXPECT_EQ(store->Dropped(), firstKept ? 2u : 3u);
}

TEST_F(HistoryStoreTest, TwoProgramsWritingAtOnceLoseNothing) {
  auto first = Open();
  // Two stores on one file have separate connections and writers, so they compete for the lock as
  // two programs would.
  auto second = Open();
  std::thread a([&] {
    for (int i = 0; i < 500; ++i) first->Append(Event("10001", kMonday + i, RowKind::kDraw));
  });
  std::thread b([&] {
    for (int i = 0; i < 500; ++i) second->Append(Event("10002", kMonday + i, RowKind::kDraw));
  });
  a.join();
  b.join();
  EXPECT_TRUE(first->Flush());
  // Both stores must be flushed before the reads, because the first one reads the rows of the
  // second from the file.
  EXPECT_TRUE(second->Flush());
  EXPECT_EQ(first->ReadRows({"10001", std::nullopt}).size(), 500u);
  EXPECT_EQ(first->ReadRows({"10002", std::nullopt}).size(), 500u);
  EXPECT_EQ(first->Dropped() + second->Dropped(), 0u);
}

TEST_F(HistoryStoreTest, PruningKeepsTheDaysAskedForAndEachThemesStartingValue) {
  // The clock is moved before any store is opened, so whatever a store prunes on its own is judged
  // by this time as well.
  now_ = kMonday + 100 * kDay;
  HistoryOptions keepAll = Options();
  keepAll.keepDays = 0;
  {
    auto store = Open(keepAll);
    std::vector<HistoryRow> rows;
    for (int i = 0; i < 5000; ++i) rows.push_back(Event("10001", kMonday + i, RowKind::kDraw));
    rows.push_back(Sample("10001", kMonday, 1, {{5, "花", 1, 10}}));
    // This value is also older than the 30 days kept later, but it is the last one known before
    // them.
    rows.push_back(Sample("10001", kMonday + 10 * kDay, 1, {{5, "花", 3, 10}}));
    rows.push_back(Event("10001", kMonday + 90 * kDay, RowKind::kDraw));
    rows.push_back(Sample("10001", kMonday + 90 * kDay, 2));
    Write(*store, rows);
    store->Prune();
    EXPECT_EQ(store->ReadRows({}).size(), 5004u);  // keep-days=0 keeps every row
  }
  HistoryOptions keepMonth = Options();
  // With the clock at day 100 the limit falls on day 70: the rows of days 0 and 10 go, those of
  // day 90 stay.
  keepMonth.keepDays = 30;
  auto store = Open(keepMonth);
  store->Prune();
  std::vector<std::int64_t> kept;
  for (const HistoryRow& row : store->ReadRows({})) kept.push_back(row.time);
  // The time appears twice because the draw and the sample of day 90 share it.
  EXPECT_EQ(kept, (std::vector<std::int64_t>{kMonday + 90 * kDay, kMonday + 90 * kDay}));
  const HistoryCharts charts = store->ReadCharts("10001", ChartRange::kMonth, now_);
  ASSERT_EQ(charts.themes.size(), 1u);
  // The chart starts at day 70 with the 3 stored on day 10. Had pruning removed that value with
  // the other old rows, the line would have nothing to start from. The older value 1 is no longer
  // needed, which leaves the single line counted below.
  EXPECT_EQ(charts.themes[0].points.front(), (ThemePoint{now_ - 30 * kDay, 3, 10}));
  EXPECT_EQ(RawDb(Path()).Count("SELECT count(*) FROM theme_progress"), 1);
}

TEST_F(HistoryStoreTest, OpenRefusesFilesThatAreNoHistoryStore) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* error;
  };
  // The second file is a valid database whose user_version is still SQLite's default of 0, so the
  // version does not give it away and its tables have to. The third has a version above the 1 that
  // this store writes.
  const std::vector<Case> cases = {
      {"not a database", [](const auto& path) { testing::WriteBytes(path, std::string(4096, 'x')); }, "not a database"},
      {"another program's database",
       [](const auto& path) { RawDb(path).Exec("CREATE TABLE accounts (qq TEXT)"); }, "not a history store"},
      {"a newer schema", [](const auto& path) { RawDb(path).Exec("PRAGMA user_version = 99"); }, "newer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so the file of the case before has to go first. Removing a file
    // that does not exist is no error, which covers the first round.
    std::filesystem::remove(Path());
    c.make(Path());
    std::string error;
    EXPECT_FALSE(HistoryStore::Open(Path(), &error, Options()));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(HistoryStoreTest, ANewFileIsAVersionedWalDatabase) {
  // The returned pointer is dropped at once, which closes the store, so the checks below see what
  // is left in the file.
  Open();
  RawDb db(Path());
  EXPECT_EQ(db.Count("PRAGMA user_version"), 1);
  // Count reads integers and the journal mode is text, so this query needs a connection of its
  // own.
  sqlite3* raw = nullptr;
  sqlite3_open(Path().c_str(), &raw);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // WAL mode is recorded in the database file, so a new connection reports it too. The text
  // belongs to the statement and has to be compared before the finalize.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(raw);
}

}  // namespace
}  // namespace tallowby::history
