// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/account_paths.h"

#include <system_error>

#include "app/account_store.h"
#include "app/data_dir.h"
#include "settings/ini_file.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::app {
namespace {

bool IsValidGb18030(std::string_view text) {
  return text::Utf8ToGb18030(text::Gb18030ToUtf8(text)) == text;
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length of the character at `i` in valid GB18030 text: 4 for a four-byte sequence (second byte
// a digit), 2 for a double-byte one, 1 otherwise.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  if (!IsLeadByte(static_cast<unsigned char>(text[i])) || i + 1 >= text.size()) return 1;
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  return (second >= 0x30 && second <= 0x39 && i + 3 < text.size()) ? 4 : 2;
}

bool IsUnsafeByte(unsigned char c) { return c == '%' || c == '/' || c == '\\' || c < 0x20 || c == 0x7F; }

bool NeedsEncoding(std::string_view qq, bool valid) {
  if (qq.empty() || qq.front() == '.' || !valid) return true;
  for (std::size_t i = 0; i < qq.size();) {
    const std::size_t length = CharacterLength(qq, i);
    if (length == 1 && IsUnsafeByte(static_cast<unsigned char>(qq[i]))) return true;
    i += length;
  }
  return false;
}

// GBK bytes with the unsafe single-byte characters escaped; whole characters are kept together.
// Text that is not valid GB18030 has no characters to keep together: each high byte is escaped.
std::string Escape(std::string_view qq, bool valid) {
  std::string out;
  bool leadingDots = true;
  for (std::size_t i = 0; i < qq.size();) {
    const std::size_t length = valid ? CharacterLength(qq, i) : 1;
    const unsigned char c = static_cast<unsigned char>(qq[i]);
    leadingDots = leadingDots && c == '.';
    if (length > 1) {
      out.append(qq.substr(i, length));
    } else if (IsUnsafeByte(c) || leadingDots || c >= 0x80) {
      text::AppendPercentEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    i += length;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      out += escaped[i];
      continue;
    }
    if (i + 2 >= escaped.size()) return std::nullopt;
    const int high = HexValue(escaped[i + 1]);
    const int low = HexValue(escaped[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::string AccountFolderName(std::string_view qq) {
  const bool valid = IsValidGb18030(qq);
  if (!NeedsEncoding(qq, valid)) return text::Gb18030ToUtf8(qq);
  if (qq.empty()) return "%";
  return text::Gb18030ToUtf8(Escape(qq, valid));
}

std::optional<std::string> DecodeAccountFolderName(std::string_view folderName) {
  std::optional<std::string> qq;
  if (folderName == "%") {
    qq = std::string();
  } else {
    qq = Unescape(text::Utf8ToGb18030(folderName));
  }
  if (!qq || AccountFolderName(*qq) != folderName) return std::nullopt;
  return qq;
}

std::filesystem::path AccountFolder(const std::filesystem::path& dataDir, std::string_view qq) {
  return dataDir / AccountFolderName(qq);
}

std::filesystem::path AvatarFile(const std::filesystem::path& dataDir, std::string_view qq) {
  const std::string name = AccountFolderName(qq);
  return dataDir / name / (name + std::string(kAvatarExtension));
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& dataDir, std::string_view qq) {
  return AccountFolder(dataDir, qq) / settings::kSettingsFileName;
}

bool EnsureAccountFolder(const std::filesystem::path& dataDir, std::string_view qq) {
  // The folder holds the account's orders, log and picture: readable by its owner only, like the
  // data directory the program makes.
  return EnsureDataDir(AccountFolder(dataDir, qq), nullptr);
}

void RemoveStaleTemporaries(const std::filesystem::path& dataDir) {
  RemoveStaleStoreTemporaries(dataDir);
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(dataDir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    // Only account folders: the data directory may be the program's own folder, holding others.
    const std::string name = it->path().filename().string();
    if (!it->is_directory(ignored) || it->is_symlink(ignored) || !DecodeAccountFolderName(name)) continue;
    settings::RemoveStaleTemporaries(it->path() / settings::kSettingsFileName);
    settings::RemoveStaleTemporaries(it->path() / (name + std::string(kAvatarExtension)));
  }
}

settings::SettingsFile AccountSettings(const std::filesystem::path& dataDir, std::string_view qq) {
  return settings::SettingsFile(AccountFolder(dataDir, qq), std::string(qq));
}

}  // namespace tallowby::app
