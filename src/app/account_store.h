#pragma once
// The saved accounts of the login window: "user.dll" in the data directory, an enciphered
// SQLCipher database with one table of two text fields, 账号 and 密码, in the order the records
// were added. The database password is a setting whose default is kDefaultStorePassword; the
// store never writes it, or anything it holds, to a log.
//
// Texts come in and go out as GBK bytes and are kept as UTF-8 in the database. The store is
// opened and closed around every operation; a store that cannot be opened (missing, wrong
// password, damaged) lists nothing, finds nothing and saves nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::app {

inline constexpr std::string_view kAccountStoreFileName = "user.dll";
inline constexpr std::string_view kDefaultStorePassword = "wuxo";

class AccountStore {
 public:
  enum class SaveResult { Added, Updated, Failed };

  AccountStore(const std::filesystem::path& dataDir, std::string password);

  const std::filesystem::path& Path() const { return path_; }

  // Creates the empty store when the file is missing; an existing file is left as it is. False
  // when the file is still missing afterwards.
  [[nodiscard]] bool EnsureStore() const;

  // 账号 of every record, in record order.
  std::vector<std::string> ListAccounts() const;

  // 密码 of the first record whose 账号 equals `account` exactly (case-sensitive, no trimming:
  // the login window passes the account box's text already trimmed).
  std::optional<std::string> FindPassword(std::string_view account) const;

  // Overwrites the first record whose 账号 equals `qq` exactly (not trimmed) or appends a new
  // one. The caller shows "添加用户成功" on Added.
  [[nodiscard]] SaveResult SaveAccount(std::string_view qq, std::string_view password) const;

 private:
  std::filesystem::path path_;
  std::string password_;
};

}  // namespace tallowby::app
