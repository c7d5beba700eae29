// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/store.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <string_view>

namespace tallowby::server {

// Keeps accounts, box cards, stove slots, exchange restrictions and sessions in one SQLite
// database. Open must succeed before the other calls; it sets up the connection and creates the
// tables. The query methods take a cached statement from Prepare, bind its values, step it and
// leave it reset for the next use of the same SQL. Failures there become a StoreError, while Open
// reports its own as an error text. The methods begin no transaction themselves, so changes that
// must stand or fall together need a Transaction around them, which rolls back unless Commit
// succeeds.
class Store::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // A failed prepare leaves stmt_ null, so Fail has nothing to reset and nothing leaks, although
    // the destructor does not run after a throwing constructor.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }

  Statement& Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail();
    return *this;
  }
  Statement& Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before the
    // statement is stepped. The explicit length means the view needs no terminating zero.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
    return *this;
  }
  Statement& BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Fail();
    return *this;
  }
  // True while a row is available; false at the end (the statement is then reset).
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Done at the end and on errors alike, so a finished statement holds no read open. A caller
    // that stops after a row must call Reset itself.
    Reset();
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  void Run() {
    while (Step()) {
    }
  }
  void Reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps bound values, so they are cleared separately; a parameter left unbound
    // next time is then NULL and not a leftover.
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string Text(int column) const {
    // Must be called before the byte count, because it may convert the value to UTF-8 and the
    // count has to be of that form. NULL comes back as an empty string, so a caller that must tell
    // the two apart asks IsNull first.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  [[noreturn]] void Fail() {
    // Copied before the reset, since the text belongs to the connection and later calls may
    // overwrite it.
    const std::string message = sqlite3_errmsg(db_);
    if (stmt_) sqlite3_reset(stmt_);
    throw StoreError(message);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// IF NOT EXISTS lets this run at each start and keeps stored rows, but it also means that an edit
// to a column here does not reach a database that already has the table. The references require an
// account's row before its cards, stove slots or sessions. The checks are a last guard: an update
// that would bring money below 0 fails with a StoreError. The primary keys allow one card per box
// slot and per stove slot, and the index serves StealsBy, which searches by user.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  qq INTEGER PRIMARY KEY,
  d1 TEXT,
  nick TEXT NOT NULL,
  lv INTEGER NOT NULL,
  sex INTEGER NOT NULL,
  money INTEGER NOT NULL CHECK(money >= 0),
  exp INTEGER NOT NULL,
  regti INTEGER NOT NULL,
  lastloginti INTEGER NOT NULL,
  slotnu INTEGER NOT NULL,
  coffernu INTEGER NOT NULL,
  randchance INTEGER NOT NULL CHECK(randchance >= 0),
  lastrandti INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS box_cards(
  qq INTEGER NOT NULL REFERENCES accounts(qq),
  box INTEGER NOT NULL CHECK(box IN (0, 1)),
  slot INTEGER NOT NULL CHECK(slot >= 0),
  card_id INTEGER NOT NULL CHECK(card_id > 0),
  PRIMARY KEY(qq, box, slot));
CREATE TABLE IF NOT EXISTS stove_slots(
  owner INTEGER NOT NULL REFERENCES accounts(qq),
  slot INTEGER NOT NULL,
  user INTEGER NOT NULL REFERENCES accounts(qq),
  card_id INTEGER NOT NULL CHECK(card_id > 0),
  btime INTEGER NOT NULL,
  times INTEGER NOT NULL,
  type INTEGER NOT NULL,
  PRIMARY KEY(owner, slot));
CREATE INDEX IF NOT EXISTS stove_slots_user ON stove_slots(user);
CREATE TABLE IF NOT EXISTS exchange_restrictions(
  qq INTEGER PRIMARY KEY REFERENCES accounts(qq),
  exch TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  key_hash TEXT PRIMARY KEY,
  qq INTEGER NOT NULL REFERENCES accounts(qq),
  created INTEGER NOT NULL);
)sql";

// The order is a contract: GetAccount reads these columns by position and InsertAccount fills them
// from BindAccount in the same order. A new column must be added in all of these and in
// UpdateAccount.
constexpr const char* kAccountColumns =
    "qq, d1, nick, lv, sex, money, exp, regti, lastloginti, slotnu, coffernu, randchance, lastrandti";

}  // namespace

// Constructor and destructor are defined here because the cached statements are held by
// unique_ptr, which needs the complete Statement type to destroy them.
Store::Store() = default;

Store::~Store() {
  // The statements must be finalized first; sqlite3_close refuses to close a connection that still
  // has some.
  statements_.clear();
  if (db_) sqlite3_close(db_);
}

namespace {

// A database file that does not exist yet is made empty and readable by its owner only: it holds
// every account's cards and login digest. SQLite would create it readable by all (0644 less the
// umask); it takes an empty file as a new database and gives its WAL and shared-memory files the
// database's mode. An existing file keeps the mode it has.
void CreatePrivateDatabaseFile(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  // O_EXCL makes the call fail on an existing file, so that file is left untouched. The result is
  // otherwise ignored: if the path is unusable, opening the database reports it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

bool Store::Open(const std::string& path, std::string* error) {
  CreatePrivateDatabaseFile(path);
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    // SQLite usually hands out a connection even when opening fails, to carry the error message,
    // so it has to be closed. Closing null does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  try {
    // A statement that meets another connection's lock retries for up to 5000 milliseconds before
    // it fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite enforces references only where a connection asks for it, so this must run on each
    // open.
    Exec("PRAGMA foreign_keys = ON");
    // A memory database has no file to keep a write-ahead log for. With WAL, NORMAL keeps the file
    // consistent after a power loss, though the latest commits may be lost.
    if (path != ":memory:") {
      Exec("PRAGMA journal_mode = WAL");
      Exec("PRAGMA synchronous = NORMAL");
    }
    Exec(kSchema);
  } catch (const StoreError& e) {
    if (error) *error = e.what();
    // Cleared before closing for the same reason as in the destructor. Resetting db_ to null
    // afterwards keeps the destructor from closing the connection twice.
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

void Store::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "sqlite error";
    sqlite3_free(message);
    throw StoreError(text);
  }
}

Store::Statement& Store::Prepare(const char* sql) {
  auto& slot = statements_[sql];
  // If preparing throws, the entry stays null and the next call tries again. The returned
  // statement is shared by later calls with the same SQL, so it must be finished or reset before
  // its next use.
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

// IMMEDIATE takes the write lock at the start, so a request that reads and then writes cannot find
// in between that another connection has changed the data. SQLite does not nest BEGIN, so a second
// Transaction on the same store throws.
Store::Transaction::Transaction(Store& store) : store_(store) { store_.Exec("BEGIN IMMEDIATE"); }

Store::Transaction::~Transaction() {
  if (done_) return;
  char* message = nullptr;
  // Calls SQLite directly instead of Exec, which would throw on failure; a destructor running
  // during another exception must not.
  sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, &message);
  sqlite3_free(message);
}

void Store::Transaction::Commit() {
  store_.Exec("COMMIT");
  // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

std::optional<Account> Store::GetAccount(std::int64_t qq) {
  static const std::string sql = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE qq = ?";
  auto& s = Prepare(sql.c_str());
  s.Bind(1, qq);
  if (!s.Step()) return std::nullopt;
  Account a;
  a.qq = s.Int(0);
  // Keeps an account without a login digest distinct from one whose digest is an empty text.
  if (!s.IsNull(1)) a.d1 = s.Text(1);
  a.nick = s.Text(2);
  a.lv = static_cast<int>(s.Int(3));
  a.sex = static_cast<int>(s.Int(4));
  a.money = s.Int(5);
  a.exp = s.Int(6);
  a.regti = s.Int(7);
  a.lastloginti = s.Int(8);
  a.slotnu = static_cast<int>(s.Int(9));
  a.coffernu = static_cast<int>(s.Int(10));
  a.randchance = static_cast<int>(s.Int(11));
  a.lastrandti = s.Int(12);
  // Needed because only one row was read and Step resets only at the end. The early return above
  // needs none, as Step has already done it.
  s.Reset();
  return a;
}

namespace {

template <typename S>
void BindAccount(S& s, const Account& a) {
  s.Bind(1, a.qq);
  if (a.d1) {
    s.Bind(2, std::string_view(*a.d1));
  } else {
    s.BindNull(2);
  }
  s.Bind(3, std::string_view(a.nick));
  s.Bind(4, std::int64_t{a.lv});
  s.Bind(5, std::int64_t{a.sex});
  s.Bind(6, a.money);
  s.Bind(7, a.exp);
  s.Bind(8, a.regti);
  s.Bind(9, a.lastloginti);
  s.Bind(10, std::int64_t{a.slotnu});
  s.Bind(11, std::int64_t{a.coffernu});
  s.Bind(12, std::int64_t{a.randchance});
  s.Bind(13, a.lastrandti);
}

}  // namespace

// A plain INSERT, so an account number that already exists raises a StoreError instead of
// overwriting the stored profile.
void Store::InsertAccount(const Account& account) {
  static const std::string sql =
      std::string("INSERT INTO accounts(") + kAccountColumns + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";
  auto& s = Prepare(sql.c_str());
  BindAccount(s, account);
  s.Run();
}

void Store::UpdateAccount(const Account& account) {
  // Numbered parameters let BindAccount serve this statement too, although the key ?1 comes last
  // in the text. The whole row is written, so the account should come from a GetAccount in the
  // same transaction, or newer values are overwritten. An unknown number changes no row and raises
  // no error.
  auto& s = Prepare(
      "UPDATE accounts SET d1 = ?2, nick = ?3, lv = ?4, sex = ?5, money = ?6, exp = ?7, regti = ?8, "
      "lastloginti = ?9, slotnu = ?10, coffernu = ?11, randchance = ?12, lastrandti = ?13 WHERE qq = ?1");
  BindAccount(s, account);
  s.Run();
}

// Empty slots have no entry: cards in slots 0 and 3 give a map of two, so its size is the number
// of cards and not the next free slot.
std::map<int, int> Store::BoxCards(std::int64_t qq, Box box) {
  auto& s = Prepare("SELECT slot, card_id FROM box_cards WHERE qq = ? AND box = ? ORDER BY slot");
  s.Bind(1, qq).Bind(2, std::int64_t{box});
  std::map<int, int> cards;
  while (s.Step()) cards[static_cast<int>(s.Int(0))] = static_cast<int>(s.Int(1));
  return cards;
}

std::string Store::ExchangeRestriction(std::int64_t qq) {
  auto& s = Prepare("SELECT exch FROM exchange_restrictions WHERE qq = ?");
  s.Bind(1, qq);
  if (!s.Step()) return kNoExchangeRestriction;
  std::string exch = s.Text(0);
  s.Reset();
  return exch;
}

void Store::SetExchangeRestriction(std::int64_t qq, std::string_view exch) {
  auto& s = Prepare("INSERT OR REPLACE INTO exchange_restrictions(qq, exch) VALUES(?, ?)");
  s.Bind(1, qq).Bind(2, exch).Run();
}

std::optional<int> Store::CardAt(std::int64_t qq, Box box, int slot) {
  auto& s = Prepare("SELECT card_id FROM box_cards WHERE qq = ? AND box = ? AND slot = ?");
  s.Bind(1, qq).Bind(2, std::int64_t{box}).Bind(3, std::int64_t{slot});
  if (!s.Step()) return std::nullopt;
  const int card = static_cast<int>(s.Int(0));
  s.Reset();
  return card;
}

// Replaces a card already in the slot without a warning, so a caller that must not lose one checks
// CardAt first. A card id of 0 breaks the table's check and throws; emptying a slot is
// RemoveCard's work.
void Store::PutCard(std::int64_t qq, Box box, int slot, int cardId) {
  auto& s = Prepare("INSERT OR REPLACE INTO box_cards(qq, box, slot, card_id) VALUES(?, ?, ?, ?)");
  s.Bind(1, qq).Bind(2, std::int64_t{box}).Bind(3, std::int64_t{slot}).Bind(4, std::int64_t{cardId}).Run();
}

void Store::RemoveCard(std::int64_t qq, Box box, int slot) {
  auto& s = Prepare("DELETE FROM box_cards WHERE qq = ? AND box = ? AND slot = ?");
  s.Bind(1, qq).Bind(2, std::int64_t{box}).Bind(3, std::int64_t{slot}).Run();
}

namespace {

template <typename S>
StoveSlot ReadStove(const S& s) {
  StoveSlot slot;
  slot.owner = s.Int(0);
  slot.slot = static_cast<int>(s.Int(1));
  slot.user = s.Int(2);
  slot.cardId = static_cast<int>(s.Int(3));
  slot.btime = s.Int(4);
  slot.times = static_cast<int>(s.Int(5));
  slot.type = static_cast<int>(s.Int(6));
  return slot;
}

}  // namespace

std::vector<StoveSlot> Store::StoveOf(std::int64_t owner) {
  auto& s = Prepare(
      "SELECT owner, slot, user, card_id, btime, times, type FROM stove_slots WHERE owner = ? ORDER BY slot");
  s.Bind(1, owner);
  std::vector<StoveSlot> slots;
  while (s.Step()) slots.push_back(ReadStove(s));
  return slots;
}

std::optional<StoveSlot> Store::StoveAt(std::int64_t owner, int slot) {
  auto& s = Prepare(
      "SELECT owner, slot, user, card_id, btime, times, type FROM stove_slots WHERE owner = ? AND slot = ?");
  s.Bind(1, owner).Bind(2, std::int64_t{slot});
  if (!s.Step()) return std::nullopt;
  StoveSlot result = ReadStove(s);
  s.Reset();
  return result;
}

// Finds the slots this account uses in other owners' stoves. With a card in its own slot 2 and one
// in slot 5 of account 10002, account 10001 gets only the second.
std::vector<StoveSlot> Store::StealsBy(std::int64_t user) {
  auto& s = Prepare(
      "SELECT owner, slot, user, card_id, btime, times, type FROM stove_slots WHERE user = ?1 AND owner <> ?1 "
      "ORDER BY owner, slot");
  s.Bind(1, user);
  std::vector<StoveSlot> slots;
  while (s.Step()) slots.push_back(ReadStove(s));
  return slots;
}

void Store::PutStove(const StoveSlot& slot) {
  auto& s = Prepare(
      "INSERT OR REPLACE INTO stove_slots(owner, slot, user, card_id, btime, times, type) VALUES(?,?,?,?,?,?,?)");
  s.Bind(1, slot.owner)
      .Bind(2, std::int64_t{slot.slot})
      .Bind(3, slot.user)
      .Bind(4, std::int64_t{slot.cardId})
      .Bind(5, slot.btime)
      .Bind(6, std::int64_t{slot.times})
      .Bind(7, std::int64_t{slot.type})
      .Run();
}

void Store::RemoveStove(std::int64_t owner, int slot) {
  auto& s = Prepare("DELETE FROM stove_slots WHERE owner = ? AND slot = ?");
  s.Bind(1, owner).Bind(2, std::int64_t{slot}).Run();
}

void Store::AddSession(const std::string& keyHash, std::int64_t qq, std::int64_t created) {
  auto& s = Prepare("INSERT OR REPLACE INTO sessions(key_hash, qq, created) VALUES(?, ?, ?)");
  s.Bind(1, std::string_view(keyHash)).Bind(2, qq).Bind(3, created).Run();
}

// Applies no age limit; the creation time is returned with the account so that the caller can
// judge it.
std::optional<SessionRecord> Store::Session(const std::string& keyHash) {
  auto& s = Prepare("SELECT qq, created FROM sessions WHERE key_hash = ?");
  s.Bind(1, std::string_view(keyHash));
  if (!s.Step()) return std::nullopt;
  SessionRecord record{s.Int(0), s.Int(1)};
  s.Reset();
  return record;
}

void Store::RemoveSessionsOf(std::int64_t qq) {
  auto& s = Prepare("DELETE FROM sessions WHERE qq = ?");
  s.Bind(1, qq).Run();
}

void Store::RemoveSessionsBefore(std::int64_t created) {
  // The comparison is strict: with a limit of 1000, a session created at 999 goes and one created
  // at 1000 stays.
  auto& s = Prepare("DELETE FROM sessions WHERE created < ?");
  s.Bind(1, created).Run();
}

}  // namespace tallowby::server
