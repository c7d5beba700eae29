// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// history.db: what the automation did on every account, one row per fact, kept for the charts and
// the export.
//
// One file in the data directory, shared by every copy of the program that uses that directory
// (the window and the headless program may run at once): WAL journal, a busy timeout, the schema
// versioned with PRAGMA user_version. A missing file is created on the first open.
//
// Writing never waits on the disk: Append puts the row on a bounded queue and a writer thread
// commits the queue in batches, one transaction each. When the queue is full the oldest profile
// samples go first (they come back in ten minutes), then the oldest rows of any kind; every row
// dropped is counted and the first drop is told once on standard error.
//
// Durability: WAL with synchronous=NORMAL. A commit is in the WAL file before the writer goes on, so
// a process killed at any moment (kill -9) loses at most the batch it was writing and never leaves
// a broken file; only a power loss can take back the last commits, and even then the file stays
// consistent. FULL would add an fsync per batch for the power-loss case alone.
//
// Rows older than the kept days are deleted at open and once a day after, a few thousand rows per
// transaction so that a reader never waits long.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "history/history_series.h"

namespace tallowby::history {

inline constexpr char kHistoryFileName[] = "history.db";
// How many days of rows are kept when tallowby.ini does not say.
inline constexpr int kDefaultKeepDays = 365;

// The kinds of row. The numbers are stored in the file: never renumber them.
enum class RowKind : int {
  kCollect = 1,   // a finished card taken out of a stove
  kRefine = 2,    // a refine started in an own stove
  kSteal = 3,     // a refine started in a friend's stove
  kPurchase = 4,  // a card bought at the market
  kSale = 5,      // a card sold
  kDraw = 6,      // a card drawn
  kMove = 7,      // a card moved from one box to the other
  kSample = 8,    // a sample of the profile
};

// Which box a moved card left or entered.
enum class Box : int { kNone = 0, kExchangeBox = 1, kSafeBox = 2 };

// The progress of one theme at a sample: cards of it held, cards it has.
struct ThemeHeld {
  int themeId = 0;
  std::string name;  // UTF-8
  int held = 0;
  int total = 0;
  bool operator==(const ThemeHeld&) const = default;
};

// One fact. Which fields mean something depends on `kind`; the others stay 0 or empty.
struct HistoryRow {
  std::string account;  // the QQ number
  std::int64_t time = 0;  // seconds since the epoch, UTC
  RowKind kind = RowKind::kSample;
  int cardId = 0;         // every kind but kSample
  std::string cardName;   // the card's name, UTF-8
  int themeId = 0;        // collect, refine, steal, purchase, sale, draw: the card's theme
  int slot = 0;           // collect: the stove slot id
  bool stolen = false;    // collect: the card came out of a friend's stove
  std::int64_t delay = 0;  // collect: seconds from ready to collected
  std::vector<int> sources;  // refine, steal: the three source cards
  bool bought = false;       // refine, steal: some source was bought for it
  std::int64_t seconds = 0;  // refine, steal: how long the refine takes
  std::int64_t coins = 0;    // purchase, sale: the coins paid or received; sample: coins held
  Box from = Box::kNone;     // move
  Box to = Box::kNone;       // move
  // kSample only.
  std::int64_t experience = 0;
  int level = 0;
  int boxFill = 0;
  int drawsLeft = 0;
  std::vector<ThemeHeld> themes;  // the themes the account holds cards of
  bool operator==(const HistoryRow&) const = default;
};

struct HistoryOptions {
  int keepDays = kDefaultKeepDays;  // 0 keeps every row
  std::size_t queueLimit = 20000;   // rows waiting for the writer before some are dropped
  // The local midnight of the day `time` is in; the system's local time zone when empty.
  std::function<std::int64_t(std::int64_t time)> localMidnight;
  // The present, for pruning; the system clock when empty.
  std::function<std::int64_t()> now;
};

// What the export takes; an empty account exports every account, no `since` every row.
struct ExportFilter {
  std::string account;
  std::optional<std::int64_t> since;  // seconds since the epoch
};

class HistoryStore {
 public:
  // Opens (creating when missing) the store at `path`. Nullptr with `error` set when it cannot be
  // opened, is not a history store, or was written by a newer program.
  static std::unique_ptr<HistoryStore> Open(const std::filesystem::path& path, std::string* error,
                                            HistoryOptions options = {});
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Queues a row for the writer; never waits on the disk. Any thread.
  void Append(HistoryRow row);
  // Waits until every row appended before is committed (or dropped). False when a write failed.
  bool Flush();
  // Rows dropped because the queue was full, or lost to a failed write.
  std::uint64_t Dropped() const;

  // Every chart of `account` for the range back from `now`. Any thread; reads what is committed.
  HistoryCharts ReadCharts(const std::string& account, ChartRange range, std::int64_t now) const;
  // The rows that match, oldest first, as CSV (UTF-8, a header line, RFC 4180). False when the
  // rows could not be read or `out` failed.
  bool ExportCsv(std::ostream& out, const ExportFilter& filter, std::string* error) const;
  // The rows that match, oldest first (the export's rows; themes of samples are left out).
  std::vector<HistoryRow> ReadRows(const ExportFilter& filter) const;

  // Deletes the rows older than the kept days, in small steps. The writer does it daily.
  void Prune();

  struct Impl;

 private:
  explicit HistoryStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The first instant of the range back from `now` (0 for kAll).
std::int64_t RangeStart(ChartRange range, std::int64_t now);

// The local midnight of the day `time` is in, in the system's time zone.
std::int64_t LocalMidnight(std::int64_t time);

}  // namespace tallowby::history
