// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/account_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/process.h"
#include "runtime/sqlite_handles.h"
#include "text/encoding.h"

namespace tallowby::app {
namespace {

constexpr const char* kCreateTable = "CREATE TABLE accounts (\"账号\" TEXT NOT NULL, \"密码\" TEXT NOT NULL)";
constexpr const char* kSelectAccounts = "SELECT \"账号\" FROM accounts ORDER BY rowid";
constexpr const char* kSelectPassword =
    "SELECT \"密码\" FROM accounts WHERE \"账号\" = ?1 ORDER BY rowid LIMIT 1";
constexpr const char* kSelectRecord = "SELECT rowid FROM accounts WHERE \"账号\" = ?1 ORDER BY rowid LIMIT 1";
constexpr const char* kUpdateRecord = "UPDATE accounts SET \"账号\" = ?1, \"密码\" = ?2 WHERE rowid = ?3";
constexpr const char* kInsertRecord = "INSERT INTO accounts (\"账号\", \"密码\") VALUES (?1, ?2)";

using runtime::Database;
using runtime::Prepare;
using runtime::Statement;

// How long an operation waits for another copy of the program (one per account, all sharing one
// user.dll) to finish its own read or save before it gives up.
constexpr int kBusyTimeoutMs = 10000;

// Opens the store with its key and proves the key right by reading the schema: SQLCipher only
// notices a wrong key (or a file that is not one of its databases) at the first read. Reads open
// it writable too, so that the journal of a save cut short by a crash is rolled back at once
// instead of hiding the list until the next save.
Database Open(const std::filesystem::path& path, std::string_view password, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) return nullptr;
  // Without it a copy that finds the file locked fails at once: an account it was saving is lost,
  // a list it was reading comes up empty.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (sqlite3_key(db.get(), password.data(), static_cast<int>(password.size())) != SQLITE_OK) return nullptr;
  if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  return db;
}

bool BindText(sqlite3_stmt* statement, int index, std::string_view gbk) {
  const std::string utf8 = text::Gb18030ToUtf8(gbk);
  return sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return bytes ? text::Utf8ToGb18030(std::string_view(bytes, static_cast<std::size_t>(size))) : std::string();
}

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Rowid of the first record whose 账号 is `qq`: 0 when there is none, -1 on a failed read.
sqlite3_int64 FindRecord(sqlite3* db, std::string_view qq) {
  const Statement select = Prepare(db, kSelectRecord);
  if (!select || !BindText(select.get(), 1, qq)) return -1;
  const int rc = sqlite3_step(select.get());
  if (rc == SQLITE_ROW) return sqlite3_column_int64(select.get(), 0);
  return rc == SQLITE_DONE ? 0 : -1;
}

bool WriteRecord(sqlite3* db, sqlite3_int64 rowid, std::string_view qq, std::string_view password) {
  const Statement write = Prepare(db, rowid > 0 ? kUpdateRecord : kInsertRecord);
  if (!write || !BindText(write.get(), 1, qq) || !BindText(write.get(), 2, password)) return false;
  if (rowid > 0 && sqlite3_bind_int64(write.get(), 3, rowid) != SQLITE_OK) return false;
  return sqlite3_step(write.get()) == SQLITE_DONE;
}

// The store is built as "user.dll" + kTemporaryMark + the process id, and renamed into place.
constexpr std::string_view kTemporaryMark = ".tmp-";
// SQLite's rollback journal beside a database file.
constexpr std::string_view kJournalSuffix = "-journal";

// The process id in the name of a temporary store (or its journal); nothing for any other name.
std::optional<long> TemporaryOwner(std::string_view name) {
  std::string prefix(kAccountStoreFileName);
  prefix += kTemporaryMark;
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view pid = name.substr(prefix.size());
  if (pid.ends_with(kJournalSuffix)) pid.remove_suffix(kJournalSuffix.size());
  if (pid.empty() || pid.size() > 18 || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stol(std::string(pid));
}

bool IsEmptyFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error;
}

bool Writable(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

// Moves a freshly made empty store to `path` unless another copy of the program got there first:
// a missing file is claimed with a hard link, which fails when the name exists, so a store that
// another copy created (and may already have saved into) is never replaced. Only an empty file is
// replaced by renaming over it. The temporary name stays for the caller to remove.
void PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  if (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST) {
    if (!IsEmptyFile(path)) return;
  }
  // No hard links on this file system, or an empty file to make afresh.
  std::error_code error;
  if (std::filesystem::exists(path, error) && !IsEmptyFile(path)) return;
  std::filesystem::rename(temporary, path, error);
}

// An empty file readable and writable by its owner only; false when it cannot be made.
bool CreatePrivateFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

void RemoveStaleStoreTemporaries(const std::filesystem::path& dataDir) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(dataDir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::optional<long> owner = TemporaryOwner(it->path().filename().string());
    if (!owner || *owner == ::getpid() || runtime::ProcessAlive(*owner)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

AccountStore::AccountStore(const std::filesystem::path& dataDir, std::string password)
    : path_(dataDir / kAccountStoreFileName), password_(std::move(password)) {}

bool AccountStore::EnsureStore() const {
  std::error_code error;
  if (std::filesystem::is_directory(path_, error)) return false;
  if (std::filesystem::exists(path_, error) && !IsEmptyFile(path_)) return true;
  // Built beside the store and renamed into place, so a crash never leaves a store file without
  // its table (an existing file is never made again).
  std::filesystem::path temporary = path_;
  temporary += std::string(kTemporaryMark) + std::to_string(::getpid());
  std::filesystem::remove(temporary, error);
  bool created = false;
  // The file holds passwords under a key anyone can look up: only its owner may read it. SQLite
  // would create it readable by all (0644 less the umask); it takes an empty file as a new
  // database, and gives its journal the database's mode.
  if (!CreatePrivateFile(temporary)) return std::filesystem::exists(path_, error);
  {
    const Database db = Open(temporary, password_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    created = db && Execute(db.get(), kCreateTable);
  }
  if (created) PutInPlace(temporary, path_);
  std::filesystem::remove(temporary, error);
  return std::filesystem::exists(path_, error);
}

std::vector<std::string> AccountStore::ListAccounts() const {
  std::vector<std::string> accounts;
  const Database db = Open(path_, password_, SQLITE_OPEN_READWRITE);
  if (!db) return accounts;
  const Statement select = Prepare(db.get(), kSelectAccounts);
  if (!select) return accounts;
  while (sqlite3_step(select.get()) == SQLITE_ROW) accounts.push_back(ColumnText(select.get(), 0));
  return accounts;
}

std::optional<std::string> AccountStore::FindPassword(std::string_view account) const {
  const Database db = Open(path_, password_, SQLITE_OPEN_READWRITE);
  if (!db) return std::nullopt;
  const Statement select = Prepare(db.get(), kSelectPassword);
  if (!select || !BindText(select.get(), 1, account)) return std::nullopt;
  if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
  return ColumnText(select.get(), 0);
}

AccountStore::SaveResult AccountStore::SaveAccount(std::string_view qq, std::string_view password) const {
  const Database db = Open(path_, password_, SQLITE_OPEN_READWRITE);
  if (!db || !Execute(db.get(), "BEGIN IMMEDIATE")) return SaveResult::Failed;
  const sqlite3_int64 rowid = FindRecord(db.get(), qq);
  if (rowid < 0 || !WriteRecord(db.get(), rowid, qq, password) || !Execute(db.get(), "COMMIT")) {
    Execute(db.get(), "ROLLBACK");
    return SaveResult::Failed;
  }
  return rowid > 0 ? SaveResult::Updated : SaveResult::Added;
}

AccountStore::Problem AccountStore::FindProblem() const {
  std::error_code error;
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
  if (!std::filesystem::exists(path_, error)) return Problem::Missing;
  if (std::filesystem::is_directory(path_, error)) return Problem::Folder;
  if (IsEmptyFile(path_)) return Problem::EmptyFile;
  if (!Open(path_, password_, SQLITE_OPEN_READONLY)) return Problem::NotAStore;
  // A save writes its journal beside the file, so the folder must be writable as well.
  if (!Writable(path_) || !Writable(folder)) return Problem::ReadOnly;
  return Problem::WriteFailed;
}

}  // namespace tallowby::app
