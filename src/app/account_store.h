// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The saved accounts of the login window: "user.dll" in the data directory, an enciphered
// SQLCipher database with one table of two text fields, 账号 and 密码, in the order the records
// were added. The database password is a setting whose default is kDefaultStorePassword; the
// store never writes it, or anything it holds, to a log.
//
// Texts come in and go out as GBK bytes and are kept as UTF-8 in the database. The store is
// opened and closed around every operation; a store that cannot be opened (missing, wrong
// password, damaged) lists nothing, finds nothing and saves nothing. The key is public by default,
// so the file itself is the protection: the store creates it readable by its owner only (0600).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::app {

inline constexpr std::string_view kAccountStoreFileName = "user.dll";
inline constexpr std::string_view kDefaultStorePassword = "wuxo";

// Removes "user.dll.tmp-<pid>" (and its journal) left in `dataDir` by a creation of the store that
// was killed before its rename, when that process is no longer alive.
void RemoveStaleStoreTemporaries(const std::filesystem::path& dataDir);

class AccountStore {
 public:
  enum class SaveResult { Added, Updated, Failed };
  // Why the store cannot be written, as far as the file system tells.
  enum class Problem {
    Missing,          // no user.dll, and none can be created in its folder
    EmptyFile,        // an empty user.dll that could not be made afresh (its folder is read-only)
    Folder,           // user.dll is a folder
    NotAStore,        // damaged, not a store at all, or enciphered with another password
    ReadOnly,         // user.dll or its folder cannot be written
    WriteFailed,      // anything else (a full disk, a lock held too long)
  };

  AccountStore(const std::filesystem::path& dataDir, std::string password);

  const std::filesystem::path& Path() const { return path_; }

  // Creates the empty store when the file is missing or empty (a crash or a full disk can leave
  // an empty user.dll, which holds nothing to lose). A file that holds any data is never
  // replaced, whatever it holds. False when no store file is there afterwards.
  [[nodiscard]] bool EnsureStore() const;

  // 账号 of every record, in record order.
  std::vector<std::string> ListAccounts() const;

  // 密码 of the first record whose 账号 equals `account` exactly (case-sensitive, no trimming:
  // the login window passes the account box's text already trimmed).
  std::optional<std::string> FindPassword(std::string_view account) const;

  // Overwrites the first record whose 账号 equals `qq` exactly (not trimmed) or appends a new
  // one. The caller shows "添加用户成功" on Added.
  [[nodiscard]] SaveResult SaveAccount(std::string_view qq, std::string_view password) const;

  // After a failed save: the reason, looked up afresh (WriteFailed when the file system shows none).
  Problem FindProblem() const;

 private:
  std::filesystem::path path_;
  std::string password_;
};

}  // namespace tallowby::app
