// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full disk for the game service's database, without root: a SQLite VFS in front of the default
// one that, while it is armed, refuses every write to the files of one database (the file, its
// journal and its WAL) with SQLITE_FULL. Reads go on, as on a disk that has filled up.

#include <string>

namespace tallowby::e2e {

class FailingSqliteVfs {
 public:
  // Registers the VFS as the default for databases opened from now on whose file name begins with
  // `databasePath`; other files pass through unchanged.
  explicit FailingSqliteVfs(std::string databasePath);
  // Restores the previous default.
  ~FailingSqliteVfs();
  FailingSqliteVfs(const FailingSqliteVfs&) = delete;
  FailingSqliteVfs& operator=(const FailingSqliteVfs&) = delete;

  void SetFull(bool full);
  // Writes refused so far.
  int RefusedWrites() const;
};

}  // namespace tallowby::e2e
