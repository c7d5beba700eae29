// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owning handles of SQLite's connection and statement, for the program's databases (user.dll and
// history.db): closed and finalized however the code that opened them ends. Header-only; whoever
// includes it links SQLCipher's build of SQLite.

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace tallowby::runtime {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The statement `sql` on `db`; null when SQLite refuses it (sqlite3_errmsg says why).
inline Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Statement(raw);
}

}  // namespace tallowby::runtime
