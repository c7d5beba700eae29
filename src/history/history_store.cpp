// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "history/history_csv.h"
#include "runtime/diagnostics.h"
#include "runtime/sqlite_handles.h"

namespace tallowby::history {
namespace {

// Keeps the history in an SQLite file, with one thread that writes and a second connection for
// reading. Append queues rows under `mutex`; Run takes them out in batches, writes each batch as
// one transaction and moves the counters that Flush and Prune wait on. Rows, exports and charts
// are read through the second connection under `readMutex`, and the write-ahead log lets that
// happen during a write. Open has the file, the log mode and the schema ready before it starts the
// thread, and the destructor lets the thread empty the queue before it ends.
constexpr int kSchemaVersion = 1;
// The window and the headless program may write at the same time; a batch is small, so waiting a
// few seconds for the other's is always enough.
constexpr int kBusyTimeoutMs = 5000;
// Rows in one transaction: enough to keep the commits few, small enough to keep a reader's wait short.
constexpr std::size_t kBatchRows = 1000;
// The most rows one prune statement deletes. Each statement commits by itself, so the file is free
// for others between two of them.
constexpr int kPruneStepRows = 2000;
// A nominal day, for spans counted back from now. Calendar days come from DayOf and NextDay
// instead.
constexpr std::int64_t kDaySeconds = 86400;
// How often the profile is sampled; a sample stands for this much watched time.
constexpr std::int64_t kSampleSeconds = 600;
// The divisor in ReadStoveUse: two stoves busy for the whole watched time give a share of 0.5.
constexpr int kOwnStoves = 4;
// The most points a profile or theme line gets; more could not be told apart on any screen.
constexpr std::int64_t kMaxLinePoints = 1000;
// How far back a refine may have started and still be running: longer than any recipe takes.
constexpr std::int64_t kLongestRefineSeconds = 3 * 86400;

// `day` holds the local midnight worked out when the row is written, so the per-day queries group
// by a plain integer. events_by_day and events_by_kind hold every column their chart queries use,
// which spares a look into the table itself. PrepareSchema runs this text for a new file only, so
// a change to the tables also needs a new kSchemaVersion and a way to bring older files along.
constexpr const char* kSchema = R"sql(
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL,
  time INTEGER NOT NULL,
  day INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  card INTEGER NOT NULL DEFAULT 0,
  card_name TEXT NOT NULL DEFAULT '',
  theme INTEGER NOT NULL DEFAULT 0,
  slot INTEGER NOT NULL DEFAULT 0,
  stolen INTEGER NOT NULL DEFAULT 0,
  delay INTEGER NOT NULL DEFAULT 0,
  sources TEXT NOT NULL DEFAULT '',
  bought INTEGER NOT NULL DEFAULT 0,
  seconds INTEGER NOT NULL DEFAULT 0,
  coins INTEGER NOT NULL DEFAULT 0,
  from_box INTEGER NOT NULL DEFAULT 0,
  to_box INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX events_by_day ON events(account, day, kind, stolen);
CREATE INDEX events_by_kind ON events(account, kind, time, seconds);
CREATE INDEX events_by_time ON events(account, time);
CREATE TABLE samples (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL,
  time INTEGER NOT NULL,
  day INTEGER NOT NULL,
  coins INTEGER NOT NULL,
  experience INTEGER NOT NULL,
  level INTEGER NOT NULL,
  box_fill INTEGER NOT NULL,
  draws_left INTEGER NOT NULL
);
CREATE INDEX samples_by_time ON samples(account, time);
CREATE INDEX samples_by_day ON samples(account, day);
CREATE TABLE theme_progress (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL,
  time INTEGER NOT NULL,
  theme INTEGER NOT NULL,
  name TEXT NOT NULL,
  held INTEGER NOT NULL,
  total INTEGER NOT NULL
);
CREATE INDEX theme_progress_by_theme ON theme_progress(account, theme, time);
)sql";

// The numbered parameters follow the order in which WriteRow binds them; a new column has to be
// added in both places.
constexpr const char* kInsertEvent =
    "INSERT INTO events (account, time, day, kind, card, card_name, theme, slot, stolen, delay, sources, bought, "
    "seconds, coins, from_box, to_box) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";
constexpr const char* kInsertSample =
    "INSERT INTO samples (account, time, day, coins, experience, level, box_fill, draws_left) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* kInsertTheme =
    "INSERT INTO theme_progress (account, time, theme, name, held, total) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The newest row of each theme of one account, which LoadLastThemes takes as the values last
// written.
constexpr const char* kLastThemes =
    "SELECT theme, held, total FROM theme_progress AS t WHERE account = ?1 AND time = "
    "(SELECT max(time) FROM theme_progress WHERE account = t.account AND theme = t.theme)";

// Each deletes the oldest rows first: the rows go in in time order, so the lowest ids are the oldest.
constexpr const char* kPruneSteps[] = {
    "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE time < ?1 ORDER BY id LIMIT ?2)",
    "DELETE FROM samples WHERE id IN (SELECT id FROM samples WHERE time < ?1 ORDER BY id LIMIT ?2)",
    // A theme's last row before the cut stays: it is the value the chart starts from.
    "DELETE FROM theme_progress WHERE id IN (SELECT id FROM theme_progress AS t WHERE time < ?1 AND EXISTS "
    "(SELECT 1 FROM theme_progress WHERE account = t.account AND theme = t.theme AND time > t.time AND time < ?1) "
    "ORDER BY id LIMIT ?2)",
};

using runtime::Database;
using runtime::Prepare;
using runtime::Statement;

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// SQLite leaves the handle null when it cannot allocate one, and then there is no connection to
// ask for a message.
std::string LastError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
// JoinSources may be gone before the statement runs.
void BindText(sqlite3_stmt* statement, int index, const std::string& value) {
  sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// The text is fetched before its length, because sqlite3_column_bytes then counts the UTF-8 form
// just returned. NULL becomes an empty string.
std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// {12, 7} becomes "12|7". An empty list becomes empty text, which SplitSources turns back into an
// empty list.
std::string JoinSources(const std::vector<int>& sources) {
  std::string joined;
  for (const int id : sources) {
    if (!joined.empty()) joined += '|';
    joined += std::to_string(id);
  }
  return joined;
}

// Undoes JoinSources: in "12|7" the first part ends at the bar, the next starts after it, and the
// last ends at the end of the text, which puts `start` past the size and stops the loop. A part
// that is no number counts as 0.
std::vector<int> SplitSources(const std::string& text) {
  std::vector<int> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    ids.push_back(std::atoi(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
  return ids;
}

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Creates the tables of a new file, or checks the version of an old one.
bool PrepareSchema(sqlite3* db, std::string* error) {
  // The write lock is taken before the version is read. When two programs open a new file
  // together, the second waits here and then finds the finished tables instead of creating them
  // again.
  if (!Execute(db, "BEGIN IMMEDIATE")) {
    *error = LastError(db);
    return false;
  }
  // Stays -1 when the version cannot be read, which keeps that case apart from 0, the value of a
  // file that was never given a version.
  int version = -1;
  if (const Statement read = Prepare(db, "PRAGMA user_version"); read && sqlite3_step(read.get()) == SQLITE_ROW) {
    version = sqlite3_column_int(read.get(), 0);
  }
  bool ok = true;
  if (version == 0) {
    // Another program's database may have version 0 as well, so the tables are created only in a
    // file that holds none.
    bool empty = false;
    if (const Statement count = Prepare(db, "SELECT count(*) FROM sqlite_master");
        count && sqlite3_step(count.get()) == SQLITE_ROW) {
      empty = sqlite3_column_int(count.get(), 0) == 0;
    }
    if (!empty) {
      *error = "the file is not a history store";
      ok = false;
    } else if (!Execute(db, kSchema) ||
               !Execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str())) {
      *error = LastError(db);
      ok = false;
    }
  } else if (version != kSchemaVersion) {
    *error = version < 0 ? LastError(db)
                         : "the file was written by a newer program (schema " + std::to_string(version) + ")";
    ok = false;
  }
  // The tables and the version number are committed together, so no file is left with one and not
  // the other. A failed commit turns success into failure; a failed rollback leaves the earlier
  // error text as it is.
  if (!Execute(db, ok ? "COMMIT" : "ROLLBACK") && ok) {
    *error = LastError(db);
    ok = false;
  }
  return ok;
}

Database OpenDatabase(const std::filesystem::path& path, int flags, std::string* error) {
  sqlite3* raw = nullptr;
  // SQLITE_OPEN_FULLMUTEX lets a connection be used from different threads: the writer is set up
  // in Open and then used by its own thread, and the reader serves whichever thread asks.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Taken over before `rc` is checked, because SQLite usually returns a handle even for a failed
  // open, and the error text is read from it.
  Database db(raw);
  if (rc != SQLITE_OK) {
    *error = LastError(db.get());
    return nullptr;
  }
  // Without a timeout, a lock held by another connection would make a statement fail at once.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

// 0 means that the range has no fixed span.
std::int64_t SpanOf(ChartRange range) {
  switch (range) {
    case ChartRange::kDay:
      return kDaySeconds;
    case ChartRange::kWeek:
      return 7 * kDaySeconds;
    case ChartRange::kMonth:
      return 30 * kDaySeconds;
    case ChartRange::kAll:
      break;
  }
  return 0;
}

}  // namespace

// kWeek at now = 1000000 starts at 1000000 - 604800 = 395200. kAll gives 0, for which ReadCharts
// puts the time of the account's first row.
std::int64_t RangeStart(ChartRange range, std::int64_t now) {
  const std::int64_t span = SpanOf(range);
  return span == 0 ? 0 : now - span;
}

std::int64_t LocalMidnight(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime find out whether summer time holds at midnight. On the day the clocks change, the
  // flag localtime_r set for `time` may be wrong for midnight and would move the result by an
  // hour.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// `mutex` guards the queue, the counters and the flags; `readMutex` guards the reader connection.
// The two are not held together. Once the thread runs, `writer` and `lastThemes` belong to it
// alone and need no lock, and `options` is only read.
struct HistoryStore::Impl {
  HistoryOptions options;
  Database writer;
  Database reader;
  mutable std::mutex readMutex;

  std::mutex mutex;
  // Wakes the writer thread; `progress` goes the other way and tells Flush and Prune that a
  // counter has moved.
  std::condition_variable wake;
  std::condition_variable progress;
  std::deque<HistoryRow> queue;
  // Only grows. Flush notes its value and waits until `done` has reached it.
  std::uint64_t appended = 0;
  std::uint64_t done = 0;  // rows committed, dropped or lost
  std::uint64_t dropped = 0;
  bool failed = false;        // a write failed since the last Flush
  // Like toldFailure, keeps a lasting problem to one message for the life of the store.
  bool toldDrop = false;
  bool toldFailure = false;
  bool stopping = false;
  // A counter and not a flag, so that a Prune called while a pass is running can be told apart
  // from the request that pass answers.
  std::uint64_t pruneRequests = 0;
  std::uint64_t prunesDone = 0;
  std::thread thread;

  // The writer's own: each theme's progress as last written, by account, so that a theme row is
  // written only when it changed.
  std::map<std::string, std::map<int, std::pair<int, int>>> lastThemes;

  std::int64_t Now() const { return options.now ? options.now() : SystemNow(); }
  // Rows are stored under this day and the charts look them up by equality, so writing and reading
  // must both get their days from here.
  std::int64_t DayOf(std::int64_t time) const {
    return options.localMidnight ? options.localMidnight(time) : LocalMidnight(time);
  }
  // The next day's midnight: a day has 23 to 25 hours where clocks change.
  std::int64_t NextDay(std::int64_t day) const { return DayOf(day + kDaySeconds + 3 * 3600); }

  void Run();
  bool WriteBatch(const std::vector<HistoryRow>& rows);
  bool WriteRow(sqlite3_stmt* event, sqlite3_stmt* sample, sqlite3_stmt* theme, const HistoryRow& row);
  void LoadLastThemes(const std::string& account);
  void PruneNow();
  void DropOne();
};

// Called with `mutex` held and at least one row queued. It takes the oldest sample, or the oldest
// event when no sample waits: a later sample shows the profile again, while a lost event does not
// come back.
void HistoryStore::Impl::DropOne() {
  auto sample = std::find_if(queue.begin(), queue.end(), [](const HistoryRow& row) { return row.kind == RowKind::kSample; });
  queue.erase(sample != queue.end() ? sample : queue.begin());
  ++dropped;
  // The row is finished with as far as Flush is concerned; left uncounted, it would keep Flush
  // waiting for good.
  ++done;
  if (!toldDrop) {
    toldDrop = true;
    runtime::Diagnose("history.db: the writer is behind; rows are dropped (profile samples first)");
  }
}

void HistoryStore::Impl::LoadLastThemes(const std::string& account) {
  // Creates the account's entry even when nothing can be read, so WriteRow loads it once. A theme
  // missing from it counts as changed and is written.
  auto& themes = lastThemes[account];
  const Statement read = Prepare(writer.get(), kLastThemes);
  if (!read) return;
  BindText(read.get(), 1, account);
  while (sqlite3_step(read.get()) == SQLITE_ROW) {
    themes[sqlite3_column_int(read.get(), 0)] = {sqlite3_column_int(read.get(), 1), sqlite3_column_int(read.get(), 2)};
  }
}

// Writes one event, or one sample with the themes that changed. It runs inside WriteBatch's
// transaction; false makes the caller roll back the whole batch.
bool HistoryStore::Impl::WriteRow(sqlite3_stmt* event, sqlite3_stmt* sample, sqlite3_stmt* theme,
                                  const HistoryRow& row) {
  const std::int64_t day = DayOf(row.time);
  if (row.kind != RowKind::kSample) {
    // The same statement serves every event of the batch, and one that has been stepped takes new
    // values only after a reset.
    sqlite3_reset(event);
    BindText(event, 1, row.account);
    sqlite3_bind_int64(event, 2, row.time);
    sqlite3_bind_int64(event, 3, day);
    // The enumerator's number goes into the file and RowOf casts it back, so the values of RowKind
    // must not change for existing files. The same holds for Box below.
    sqlite3_bind_int(event, 4, static_cast<int>(row.kind));
    sqlite3_bind_int(event, 5, row.cardId);
    BindText(event, 6, row.cardName);
    sqlite3_bind_int(event, 7, row.themeId);
    sqlite3_bind_int(event, 8, row.slot);
    sqlite3_bind_int(event, 9, row.stolen ? 1 : 0);
    sqlite3_bind_int64(event, 10, row.delay);
    BindText(event, 11, JoinSources(row.sources));
    sqlite3_bind_int(event, 12, row.bought ? 1 : 0);
    sqlite3_bind_int64(event, 13, row.seconds);
    sqlite3_bind_int64(event, 14, row.coins);
    sqlite3_bind_int(event, 15, static_cast<int>(row.from));
    sqlite3_bind_int(event, 16, static_cast<int>(row.to));
    return sqlite3_step(event) == SQLITE_DONE;
  }
  sqlite3_reset(sample);
  BindText(sample, 1, row.account);
  sqlite3_bind_int64(sample, 2, row.time);
  sqlite3_bind_int64(sample, 3, day);
  sqlite3_bind_int64(sample, 4, row.coins);
  sqlite3_bind_int64(sample, 5, row.experience);
  sqlite3_bind_int(sample, 6, row.level);
  sqlite3_bind_int(sample, 7, row.boxFill);
  sqlite3_bind_int(sample, 8, row.drawsLeft);
  if (sqlite3_step(sample) != SQLITE_DONE) return false;
  // Done on an account's first sample since the store was opened, so a restart does not write all
  // its themes again.
  if (!lastThemes.contains(row.account)) LoadLastThemes(row.account);
  auto& last = lastThemes[row.account];
  for (const ThemeHeld& held : row.themes) {
    const auto known = last.find(held.themeId);
    // If 3 of 9 was written last, another sample with 3 of 9 adds no row and one with 4 of 9 adds
    // one. A changed total counts as a change too.
    if (known != last.end() && known->second == std::pair(held.held, held.total)) continue;
    sqlite3_reset(theme);
    BindText(theme, 1, row.account);
    sqlite3_bind_int64(theme, 2, row.time);
    sqlite3_bind_int(theme, 3, held.themeId);
    BindText(theme, 4, held.name);
    sqlite3_bind_int(theme, 5, held.held);
    sqlite3_bind_int(theme, 6, held.total);
    if (sqlite3_step(theme) != SQLITE_DONE) return false;
    // Updated before the commit, so a later sample in the same batch is compared with this value.
    last[held.themeId] = {held.held, held.total};
  }
  return true;
}

// Writes all the rows or none of them.
bool HistoryStore::Impl::WriteBatch(const std::vector<HistoryRow>& rows) {
  sqlite3* db = writer.get();
  // Asks for the write lock at the start, so the wait for another program happens here and not
  // halfway through the batch. On failure no transaction is open and lastThemes is unchanged.
  if (!Execute(db, "BEGIN IMMEDIATE")) return false;
  const Statement event = Prepare(db, kInsertEvent);
  const Statement sample = Prepare(db, kInsertSample);
  const Statement theme = Prepare(db, kInsertTheme);
  // The theme values the batch writes are only in the file once it commits.
  const auto themesBefore = lastThemes;
  // If a statement could not be prepared, the loop below writes nothing and control falls through
  // to the rollback.
  bool ok = event && sample && theme;
  for (std::size_t i = 0; ok && i < rows.size(); ++i) ok = WriteRow(event.get(), sample.get(), theme.get(), rows[i]);
  if (ok && Execute(db, "COMMIT")) return true;
  // Also ends a transaction whose COMMIT failed; left open, it would make the next batch's BEGIN
  // fail.
  Execute(db, "ROLLBACK");
  // Otherwise a theme value that was rolled back would pass for written and be skipped until it
  // changed again.
  lastThemes = themesBefore;
  return false;
}

void HistoryStore::Impl::PruneNow() {
  // 0 keeps everything.
  if (options.keepDays <= 0) return;
  // Counted back from this moment, not from midnight: 30 days put the cut 2592000 seconds ago.
  const std::int64_t cut = Now() - static_cast<std::int64_t>(options.keepDays) * kDaySeconds;
  for (const char* sql : kPruneSteps) {
    const Statement step = Prepare(writer.get(), sql);
    if (!step) return;
    // 4500 old rows go in steps of 2000, 2000 and 500; the next step changes nothing and ends the
    // loop. An error ends it too, and the next table is tried.
    for (;;) {
      sqlite3_reset(step.get());
      sqlite3_bind_int64(step.get(), 1, cut);
      sqlite3_bind_int(step.get(), 2, kPruneStepRows);
      if (sqlite3_step(step.get()) != SQLITE_DONE || sqlite3_changes(writer.get()) == 0) break;
      // Another batch or a reader may want the file between two steps.
      std::lock_guard lock(mutex);
      // Closing the store does not wait for a long prune; Run begins with one, so the rest goes at
      // the next start.
      if (stopping) return;
    }
  }
}

void HistoryStore::Impl::Run() {
  PruneNow();
  {
    std::lock_guard lock(mutex);
    // Answers the requests made while the first pass was running.
    prunesDone = pruneRequests;
  }
  progress.notify_all();
  // The steady clock is not moved when the system time is set.
  auto nextPrune = std::chrono::steady_clock::now() + std::chrono::hours(24);
  std::unique_lock lock(mutex);
  for (;;) {
    // The condition is checked before sleeping, so a row or request that came in while the lock
    // was released is not missed. Reaching nextPrune ends the wait as well.
    wake.wait_until(lock, nextPrune, [&] { return stopping || !queue.empty() || pruneRequests != prunesDone; });
    // The queue comes before pruning and stopping, which both wait until it is empty.
    if (!queue.empty()) {
      std::vector<HistoryRow> batch;
      const std::size_t count = std::min(queue.size(), kBatchRows);
      batch.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      // Released for the write, so Append does not wait for the disk.
      lock.unlock();
      const bool ok = WriteBatch(batch);
      std::string failure = ok ? std::string() : LastError(writer.get());
      lock.lock();
      // Counted whether or not the write succeeded, since Flush waits for this number and learns
      // of a failure from `failed`.
      done += batch.size();
      if (!ok) {
        dropped += batch.size();
        failed = true;
        if (!toldFailure) {
          toldFailure = true;
          runtime::Diagnose("history.db: rows could not be written: " + failure);
        }
      }
      progress.notify_all();
      continue;
    }
    const bool pruneAsked = pruneRequests != prunesDone;
    if (pruneAsked || std::chrono::steady_clock::now() >= nextPrune) {
      // Noted before the lock is released. If this is 3 and another Prune makes it 4 during the
      // pass, prunesDone becomes 3 and the loop makes one more pass for the newcomer.
      const std::uint64_t asked = pruneRequests;
      lock.unlock();
      PruneNow();
      lock.lock();
      prunesDone = asked;
      nextPrune = std::chrono::steady_clock::now() + std::chrono::hours(24);
      progress.notify_all();
      continue;
    }
    // Reached with an empty queue and no prune asked for, so no row is left behind.
    if (stopping) return;
  }
}

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Each step needs the one before it, and a failure returns null before the thread exists. `error`
// may be null.
std::unique_ptr<HistoryStore> HistoryStore::Open(const std::filesystem::path& path, std::string* error,
                                                 HistoryOptions options) {
  std::string ignored;
  if (!error) error = &ignored;
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // What a player did, and when, is theirs alone: a new file is made readable by its owner only
  // before SQLite opens it, and its log files take the same mode from it.
  if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  impl->writer = OpenDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  if (!impl->writer) return nullptr;
  sqlite3* db = impl->writer.get();
  // A file that is not a database fails here, at the first read.
  {
    const Statement mode = Prepare(db, "PRAGMA journal_mode = WAL");
    if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW || ColumnText(mode.get(), 0) != "wal") {
      *error = "cannot use a write-ahead log: " + LastError(db);
      return nullptr;
    }
  }
  // With a write-ahead log, NORMAL does not sync on every commit: a power cut may lose the latest
  // batches but does not damage the file.
  if (!Execute(db, "PRAGMA synchronous = NORMAL") || !PrepareSchema(db, error)) return nullptr;
  // A connection of its own sees committed rows only; on the writer's connection a read could show
  // half a batch. The file exists by now, so it is not opened with the create flag.
  impl->reader = OpenDatabase(path, SQLITE_OPEN_READWRITE, error);
  if (!impl->reader) return nullptr;
  // The thread keeps a plain pointer. It stays valid because moving the unique_ptr does not move
  // the Impl, and the destructor joins the thread before the Impl is freed.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<HistoryStore>(new HistoryStore(std::move(impl)));
}

HistoryStore::~HistoryStore() {
  {
    // Set under the lock, so the writer cannot check its condition, miss the change and then go to
    // sleep.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  // Returns once the writer has worked through the queue, so closing may take as long as the
  // remaining batches.
  impl_->thread.join();
}

// Returns without waiting for the row to be written. At the queue limit DropOne makes room first,
// so it is an older row that goes and not this one; a limit of 0 lets the queue grow freely.
void HistoryStore::Append(HistoryRow row) {
  {
    std::lock_guard lock(impl_->mutex);
    while (impl_->options.queueLimit > 0 && impl_->queue.size() >= impl_->options.queueLimit) impl_->DropOne();
    impl_->queue.push_back(std::move(row));
    ++impl_->appended;
  }
  impl_->wake.notify_one();
}

bool HistoryStore::Flush() {
  std::unique_lock lock(impl_->mutex);
  // Only rows appended before the call are waited for: with 12 appended and 9 done it returns once
  // `done` is 12, even if others keep adding.
  const std::uint64_t target = impl_->appended;
  impl_->progress.wait(lock, [&] { return impl_->done >= target; });
  const bool ok = !impl_->failed;
  // Cleared, so one failure is reported by one Flush. Rows dropped for the queue limit do not set
  // the flag; Dropped counts them.
  impl_->failed = false;
  return ok;
}

// Counts the rows dropped for the queue limit and those of batches that could not be written.
std::uint64_t HistoryStore::Dropped() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dropped;
}

// Blocks until a pass has answered the number taken here. With keepDays at 0 that pass deletes
// nothing.
void HistoryStore::Prune() {
  std::unique_lock lock(impl_->mutex);
  const std::uint64_t asked = ++impl_->pruneRequests;
  impl_->wake.notify_one();
  impl_->progress.wait(lock, [&] { return impl_->prunesDone >= asked; });
}

namespace {

std::vector<ProfilePoint> ReadProfile(sqlite3* db, const std::string& account, std::int64_t from, std::int64_t to) {
  // One point per slice of the range: the last sample in it.
  const std::int64_t slice = std::max<std::int64_t>(1, (to - from) / kMaxLinePoints + 1);
  // A day's range gives slices of 86400 / 1000 + 1 = 87 seconds, so at most 994 points. Beside
  // max(time), SQLite takes the other columns from the row that holds the maximum, so each point
  // is one real sample and not a mixture.
  const Statement read = Prepare(db,
                                 "SELECT max(time), coins, experience, level, box_fill, draws_left FROM samples "
                                 "WHERE account = ?1 AND time >= ?2 AND time <= ?3 GROUP BY (time - ?2) / ?4 ORDER BY 1");
  std::vector<ProfilePoint> points;
  if (!read) return points;
  BindText(read.get(), 1, account);
  sqlite3_bind_int64(read.get(), 2, from);
  sqlite3_bind_int64(read.get(), 3, to);
  sqlite3_bind_int64(read.get(), 4, slice);
  while (sqlite3_step(read.get()) == SQLITE_ROW) {
    points.push_back({sqlite3_column_int64(read.get(), 0), sqlite3_column_int64(read.get(), 1),
                      sqlite3_column_int64(read.get(), 2), sqlite3_column_int(read.get(), 3),
                      sqlite3_column_int(read.get(), 4), sqlite3_column_int(read.get(), 5)});
  }
  return points;
}

// Every day of the range, oldest first, with zeros where nothing happened.
std::vector<DayCounts> ReadPerDay(sqlite3* db, const std::string& account, const std::vector<std::int64_t>& days) {
  std::vector<DayCounts> counts;
  // Filled in first, so a day without events, or a query that cannot be prepared, still leaves
  // zeros.
  for (const std::int64_t day : days) counts.push_back({day, 0, 0, 0, 0, 0});
  if (days.empty()) return counts;
  const Statement read = Prepare(db,
                                 "SELECT day, kind, stolen, count(*) FROM events WHERE account = ?1 AND day >= ?2 "
                                 "AND day <= ?3 GROUP BY day, kind, stolen");
  if (!read) return counts;
  BindText(read.get(), 1, account);
  sqlite3_bind_int64(read.get(), 2, days.front());
  sqlite3_bind_int64(read.get(), 3, days.back());
  while (sqlite3_step(read.get()) == SQLITE_ROW) {
    const std::int64_t day = sqlite3_column_int64(read.get(), 0);
    // `days` is in ascending order, which the binary search needs.
    const auto at = std::lower_bound(days.begin(), days.end(), day);
    // A row written under another time zone may carry a midnight that is not in the list; it is
    // left out.
    if (at == days.end() || *at != day) continue;
    DayCounts& entry = counts[static_cast<std::size_t>(at - days.begin())];
    const int n = sqlite3_column_int(read.get(), 3);
    switch (static_cast<RowKind>(sqlite3_column_int(read.get(), 1))) {
      case RowKind::kRefine:
        // Added and not assigned, because grouping by `stolen` can give one kind two rows for a
        // day.
        entry.refined += n;
        break;
      case RowKind::kCollect:
        (sqlite3_column_int(read.get(), 2) ? entry.stolen : entry.collected) += n;
        break;
      case RowKind::kPurchase:
        entry.bought += n;
        break;
      case RowKind::kDraw:
        entry.drawn += n;
        break;
      // Steals, sales and moves have no field in DayCounts.
      default:
        break;
    }
  }
  return counts;
}

// The share of the own stoves' time spent refining, for each day the program watched: a refine
// counts from its start for the time recorded with it (cut at `now`), split over the days it spans; a day's
// watched time is ten minutes per profile sample taken that day, at most the day itself. A day no
// sample watched has no entry: nothing is known of it.
std::vector<DayStoveUse> ReadStoveUse(sqlite3* db, const std::string& account, const std::vector<std::int64_t>& days,
                                      const std::vector<std::int64_t>& dayEnds, std::int64_t now) {
  std::vector<DayStoveUse> use;
  if (days.empty()) return use;
  std::vector<std::int64_t> watched(days.size(), 0);
  std::vector<std::int64_t> refining(days.size(), 0);
  // The position of a stored day in `days`, or -1 when its midnight is not in the list.
  const auto indexOf = [&](std::int64_t day) -> std::ptrdiff_t {
    const auto at = std::lower_bound(days.begin(), days.end(), day);
    return at != days.end() && *at == day ? at - days.begin() : -1;
  };
  if (const Statement read = Prepare(db,
                                     "SELECT day, count(*) FROM samples WHERE account = ?1 AND day >= ?2 AND day <= ?3 "
                                     "GROUP BY day")) {
    BindText(read.get(), 1, account);
    sqlite3_bind_int64(read.get(), 2, days.front());
    sqlite3_bind_int64(read.get(), 3, days.back());
    while (sqlite3_step(read.get()) == SQLITE_ROW) {
      const std::ptrdiff_t i = indexOf(sqlite3_column_int64(read.get(), 0));
      if (i < 0) continue;
      const auto k = static_cast<std::size_t>(i);
      // Today lasts only until `now`. At noon of an ordinary day the length is 43200 seconds, so
      // 30 samples give 18000 watched seconds, while 80 would give 48000 and are cut to 43200.
      // Logins add samples of their own, so that many can occur.
      const std::int64_t length = std::min(dayEnds[k], now) - days[k];
      watched[k] = std::min<std::int64_t>(length, sqlite3_column_int64(read.get(), 1) * kSampleSeconds);
    }
  }
  if (const Statement read = Prepare(db,
                                     "SELECT time, seconds FROM events WHERE account = ?1 AND kind = ?2 AND time >= ?3 "
                                     "AND time <= ?4")) {
    BindText(read.get(), 1, account);
    sqlite3_bind_int(read.get(), 2, static_cast<int>(RowKind::kRefine));
    // Reaches back before the first day, so a refine that was already running when it began is
    // counted.
    sqlite3_bind_int64(read.get(), 3, days.front() - kLongestRefineSeconds);
    sqlite3_bind_int64(read.get(), 4, now);
    while (sqlite3_step(read.get()) == SQLITE_ROW) {
      const std::int64_t start = sqlite3_column_int64(read.get(), 0);
      // A negative duration counts as none, and a refine still running ends at `now` for this sum.
      const std::int64_t end = std::min(now, start + std::max<std::int64_t>(0, sqlite3_column_int64(read.get(), 1)));
      // Finds the first day that ends after the start, so a refine begun exactly at midnight
      // belongs to the new day. One begun before the range gets the first day.
      auto at = std::upper_bound(dayEnds.begin(), dayEnds.end(), start);
      for (auto k = static_cast<std::size_t>(at - dayEnds.begin()); k < days.size() && days[k] < end; ++k) {
        // A refine started at 22:00 for five hours adds 7200 seconds to its first day and 10800 to
        // the next.
        refining[k] += std::max<std::int64_t>(0, std::min(end, dayEnds[k]) - std::max(start, days[k]));
      }
    }
  }
  for (std::size_t k = 0; k < days.size(); ++k) {
    // Also keeps the division below from dividing by zero.
    if (watched[k] <= 0) continue;
    const double share = static_cast<double>(refining[k]) / static_cast<double>(kOwnStoves * watched[k]);
    // Refining counts even while the program was not watching, so the quotient can pass 1: 7200
    // seconds of refining against 600 watched give 7200 / 2400 = 3, shown as 1.
    use.push_back({days[k], std::min(1.0, share)});
  }
  return use;
}

// Each theme's line: the value it had when the range began, every change in the range, and the value
// it still had at the range's last sample.
std::vector<ThemeSeries> ReadThemes(sqlite3* db, const std::string& account, std::int64_t from, std::int64_t to) {
  std::vector<ThemeSeries> themes;
  // Takes the rows inside the range and, for each theme, the last one before it. The order by
  // theme and then time is what lets the loop below build the series one after another.
  const Statement read = Prepare(db,
                                 "SELECT theme, name, time, held, total FROM theme_progress AS t WHERE account = ?1 "
                                 "AND time <= ?3 AND (time >= ?2 OR time = (SELECT max(time) FROM theme_progress "
                                 "WHERE account = ?1 AND theme = t.theme AND time < ?2)) ORDER BY theme, time");
  if (!read) return themes;
  BindText(read.get(), 1, account);
  sqlite3_bind_int64(read.get(), 2, from);
  sqlite3_bind_int64(read.get(), 3, to);
  while (sqlite3_step(read.get()) == SQLITE_ROW) {
    const int theme = sqlite3_column_int(read.get(), 0);
    // A new theme number starts a new series; this works only because a theme's rows follow each
    // other.
    if (themes.empty() || themes.back().themeId != theme) themes.push_back({theme, {}, {}});
    ThemeSeries& series = themes.back();
    // Overwritten by each row, so the series ends up with the newest name.
    series.name = ColumnText(read.get(), 1);
    // The row from before the range is drawn at its edge: with `from` at 1000, a change at 400
    // becomes a point at 1000.
    const std::int64_t time = std::max<std::int64_t>(from, sqlite3_column_int64(read.get(), 2));
    series.points.push_back({time, sqlite3_column_int(read.get(), 3), sqlite3_column_int(read.get(), 4)});
  }
  // Stays 0 when the range holds no sample, since max() then yields NULL, which reads as 0; no
  // line is extended in that case.
  std::int64_t lastSample = 0;
  if (const Statement last = Prepare(db, "SELECT max(time) FROM samples WHERE account = ?1 AND time >= ?2 AND time <= ?3")) {
    BindText(last.get(), 1, account);
    sqlite3_bind_int64(last.get(), 2, from);
    sqlite3_bind_int64(last.get(), 3, to);
    if (sqlite3_step(last.get()) == SQLITE_ROW) lastSample = sqlite3_column_int64(last.get(), 0);
  }
  for (ThemeSeries& series : themes) {
    // Each series was created together with its first point, so there is one to take.
    const ThemePoint end = series.points.back();
    // Theme rows are written on change only, so the line would stop at the last change. It is
    // drawn on to the last sample and not to `to`, because nothing is known after that sample.
    if (lastSample > end.time) series.points.push_back({lastSample, end.held, end.total});
  }
  return themes;
}

// Both halves must give the same columns in the order RowOf reads them, with zeros or empty text
// where a table has no such value. The 8 in the kind column has to equal RowKind::kSample, or
// CsvLine would treat samples as events. An empty account matches every account. Rows of one table
// with the same second keep the order in which they were written.
constexpr const char* kSelectRows =
    "SELECT account, time, kind, card, card_name, theme, slot, stolen, delay, sources, bought, seconds, coins, "
    "from_box, to_box, 0, 0, 0, 0, id FROM events WHERE (?1 = '' OR account = ?1) AND time >= ?2 "
    "UNION ALL "
    "SELECT account, time, 8, 0, '', 0, 0, 0, 0, '', 0, 0, coins, 0, 0, experience, level, box_fill, draws_left, id "
    "FROM samples WHERE (?1 = '' OR account = ?1) AND time >= ?2 "
    "ORDER BY 2, 20";

// The column numbers are those of kSelectRows. `themes` is not part of that query, so a sample
// comes back without its themes.
HistoryRow RowOf(sqlite3_stmt* read) {
  HistoryRow row;
  row.account = ColumnText(read, 0);
  row.time = sqlite3_column_int64(read, 1);
  row.kind = static_cast<RowKind>(sqlite3_column_int(read, 2));
  row.cardId = sqlite3_column_int(read, 3);
  row.cardName = ColumnText(read, 4);
  row.themeId = sqlite3_column_int(read, 5);
  row.slot = sqlite3_column_int(read, 6);
  row.stolen = sqlite3_column_int(read, 7) != 0;
  row.delay = sqlite3_column_int64(read, 8);
  row.sources = SplitSources(ColumnText(read, 9));
  row.bought = sqlite3_column_int(read, 10) != 0;
  row.seconds = sqlite3_column_int64(read, 11);
  row.coins = sqlite3_column_int64(read, 12);
  row.from = static_cast<Box>(sqlite3_column_int(read, 13));
  row.to = static_cast<Box>(sqlite3_column_int(read, 14));
  row.experience = sqlite3_column_int64(read, 15);
  row.level = sqlite3_column_int(read, 16);
  row.boxFill = sqlite3_column_int(read, 17);
  row.drawsLeft = sqlite3_column_int(read, 18);
  return row;
}

std::string_view KindName(RowKind kind) {
  switch (kind) {
    case RowKind::kCollect:
      return "collect";
    case RowKind::kRefine:
      return "refine";
    case RowKind::kSteal:
      return "steal";
    case RowKind::kPurchase:
      return "purchase";
    case RowKind::kSale:
      return "sale";
    case RowKind::kDraw:
      return "draw";
    case RowKind::kMove:
      return "move";
    case RowKind::kSample:
      return "sample";
  }
  // Reached when the file holds a number that no RowKind has; the field is then left empty.
  return "";
}

std::string_view BoxName(Box box) {
  switch (box) {
    case Box::kExchangeBox:
      return "exchange";
    case Box::kSafeBox:
      return "safe";
    case Box::kNone:
      break;
  }
  return "";
}

// One CSV line per row; the fields a kind does not use stay empty.
std::string CsvLine(const HistoryRow& row) {
  const bool event = row.kind != RowKind::kSample;
  // An unused field is empty and not 0, so a real zero, such as a delay of 0 on a collect, can be
  // told from a value that does not apply.
  const auto number = [](std::int64_t value, bool used) { return used ? std::to_string(value) : std::string(); };
  const bool collect = row.kind == RowKind::kCollect;
  const bool refine = row.kind == RowKind::kRefine || row.kind == RowKind::kSteal;
  const bool trade = row.kind == RowKind::kPurchase || row.kind == RowKind::kSale;
  const bool move = row.kind == RowKind::kMove;
  std::string sources;
  // Separated by blanks, as in "12 7", so the field holds no comma and needs no quoting.
  for (const int id : row.sources) sources += (sources.empty() ? "" : " ") + std::to_string(id);
  // The order must match the column names in kCsvHeader; a new field goes into both at the same
  // place.
  const std::string fields[] = {
      CsvField(IsoTime(row.time)),
      CsvField(row.account),
      std::string(KindName(row.kind)),
      number(row.cardId, event),
      CsvField(row.cardName),
      number(row.themeId, event && row.themeId != 0),
      number(row.slot, collect),
      collect ? (row.stolen ? "stolen" : "own") : "",
      number(row.delay, collect),
      sources,
      refine ? (row.bought ? "bought" : "boxes") : "",
      number(row.seconds, refine),
      number(row.coins, trade || !event),
      std::string(move ? BoxName(row.from) : ""),
      std::string(move ? BoxName(row.to) : ""),
      number(row.experience, !event),
      number(row.level, !event),
      number(row.boxFill, !event),
      number(row.drawsLeft, !event),
  };
  std::string line;
  for (const std::string& field : fields) {
    // Comparing addresses keeps the first field without a comma and gives every later one its own,
    // even while the line is still empty.
    if (!line.empty() || &field != &fields[0]) line += ',';
    line += field;
  }
  line += "\r\n";
  return line;
}

}  // namespace

std::vector<HistoryRow> HistoryStore::ReadRows(const ExportFilter& filter) const {
  std::vector<HistoryRow> rows;
  std::lock_guard readLock(impl_->readMutex);
  const Statement read = Prepare(impl_->reader.get(), kSelectRows);
  if (!read) return rows;
  BindText(read.get(), 1, filter.account);
  // Without a start time the lowest possible value lets every row through.
  sqlite3_bind_int64(read.get(), 2, filter.since.value_or(std::numeric_limits<std::int64_t>::min()));
  while (sqlite3_step(read.get()) == SQLITE_ROW) rows.push_back(RowOf(read.get()));
  return rows;
}

bool HistoryStore::ExportCsv(std::ostream& out, const ExportFilter& filter, std::string* error) const {
  std::string ignored;
  if (!error) error = &ignored;
  // Held for the whole export: other reads wait for it, while the writer goes on with its own
  // connection.
  std::lock_guard readLock(impl_->readMutex);
  sqlite3* db = impl_->reader.get();
  const Statement read = Prepare(db, kSelectRows);
  if (!read) {
    *error = LastError(db);
    return false;
  }
  BindText(read.get(), 1, filter.account);
  sqlite3_bind_int64(read.get(), 2, filter.since.value_or(std::numeric_limits<std::int64_t>::min()));
  // Written before any row, so an export that matches nothing still has its header.
  out << kCsvHeader << "\r\n";
  // If `out` is already bad the loop does not step at all, and this value leads past the database
  // check to the stream check.
  int rc = SQLITE_ROW;
  while (out && (rc = sqlite3_step(read.get())) == SQLITE_ROW) out << CsvLine(RowOf(read.get()));
  // SQLITE_ROW here means that the loop ended because of the stream, which is reported below.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    *error = LastError(db);
    return false;
  }
  // Buffered text may fail only when it is flushed, so this comes before the last check.
  out.flush();
  if (!out) {
    *error = "the file could not be written";
    return false;
  }
  return true;
}

HistoryCharts HistoryStore::ReadCharts(const std::string& account, ChartRange range, std::int64_t now) const {
  HistoryCharts charts;
  std::lock_guard readLock(impl_->readMutex);
  sqlite3* db = impl_->reader.get();
  // One read transaction: every chart shows the same moment of the file.
  Execute(db, "BEGIN");
  std::int64_t from = RangeStart(range, now);
  if (range == ChartRange::kAll) {
    // Starts at `now` and is lowered to the account's first sample or event, whichever is earlier;
    // without any rows the range stays empty at `now`.
    from = now;
    for (const char* sql : {"SELECT min(time) FROM samples WHERE account = ?1",
                            "SELECT min(time) FROM events WHERE account = ?1"}) {
      const Statement first = Prepare(db, sql);
      if (!first) continue;
      BindText(first.get(), 1, account);
      // min() over no rows gives one row holding NULL. Read as a number it would be 0 and stretch
      // the range back to 1970.
      if (sqlite3_step(first.get()) == SQLITE_ROW && sqlite3_column_type(first.get(), 0) != SQLITE_NULL) {
        from = std::min<std::int64_t>(from, sqlite3_column_int64(first.get(), 0));
      }
    }
  }
  charts.from = from;
  charts.to = now;
  std::vector<std::int64_t> days;
  std::vector<std::int64_t> dayEnds;
  // Begins at the midnight before `from`, so the first day is counted whole: a week back from noon
  // touches eight calendar days. The limit bounds the list when a row carries a far-off time.
  for (std::int64_t day = impl_->DayOf(from); day <= now && days.size() < 100000; day = dayEnds.back()) {
    days.push_back(day);
    // NextDay goes 27 hours on and takes that day's midnight: this lands at 03:00 after an
    // ordinary day, at 04:00 after one of 23 hours and at 02:00 after one of 25, each time inside
    // the next day.
    dayEnds.push_back(impl_->NextDay(day));
  }
  charts.profile = ReadProfile(db, account, from, now);
  charts.perDay = ReadPerDay(db, account, days);
  charts.stoveUse = ReadStoveUse(db, account, days, dayEnds, now);
  charts.themes = ReadThemes(db, account, from, now);
  // Ends the read transaction. Left open, it would hold later reads to this old state of the file
  // and keep the log from being fully taken back into it.
  Execute(db, "COMMIT");
  return charts;
}

}  // namespace tallowby::history
