// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an account's files live: a folder named after the QQ number as typed (spaces kept) inside
// the data directory, holding config.ini and the avatar "<QQ number>.gif".
//
// The QQ number is typed by the user, so it is made safe before it becomes a path component.
// A name is used unchanged unless it
//   - is empty,
//   - starts with '.' ("." and ".." name existing directories; any other leading dot hides it),
//   - holds '/', '\', '%', a control byte (0x00-0x1F, 0x7F),
//   - or is not valid GB18030 text (it could not be told apart from other broken texts once
//     converted to a UTF-8 file name).
// Such a name is percent-encoded instead: '%' -> "%25", '/' -> "%2F", '\' -> "%5C", control bytes
// -> "%XX", every dot of the leading run of dots -> "%2E", and, for text that is not valid
// GB18030, every byte >= 0x80 -> "%XX" (upper-case hex). The empty name becomes "%".
// The rule is injective: an unchanged name holds no '%', every encoded name holds one, and
// DecodeAccountFolderName undoes the encoding. '%' is encoded only in names that need encoding
// anyway or hold a '%' themselves, so "%2F" typed (-> "%252F") and "/" typed (-> "%2F") stay apart.
// The characters of a double-byte GBK character are never split: a '\' that is the trail byte of
// one is part of that character, not a separator.
//
// The result is a UTF-8 file name (GBK converted at this edge). A name longer than the file
// system allows (255 bytes) is not shortened; creating its folder then fails.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

namespace tallowby::app {

inline constexpr std::string_view kAvatarExtension = ".gif";

// The folder's file name (UTF-8) for a QQ number text (GBK).
std::string AccountFolderName(std::string_view qq);
// The QQ number text (GBK) a folder name stands for; nullopt for a name AccountFolderName never gives.
std::optional<std::string> DecodeAccountFolderName(std::string_view folderName);

std::filesystem::path AccountFolder(const std::filesystem::path& dataDir, std::string_view qq);
// <account folder>/<QQ number>.gif, the name made safe as above.
std::filesystem::path AvatarFile(const std::filesystem::path& dataDir, std::string_view qq);
// <account folder>/config.ini
std::filesystem::path SettingsFilePath(const std::filesystem::path& dataDir, std::string_view qq);

// Creates the account folder (and the data directory if missing), readable by its owner only
// (0700); an existing folder keeps its mode. True when it exists afterwards.
[[nodiscard]] bool EnsureAccountFolder(const std::filesystem::path& dataDir, std::string_view qq);

// Removes what killed processes left half-made in `dataDir`: temporary stores beside user.dll and
// the temporary config.ini and avatar files in every account folder (the names are those of
// RemoveStaleStoreTemporaries and settings::RemoveStaleTemporaries). Files of a process
// that is still running are left alone.
void RemoveStaleTemporaries(const std::filesystem::path& dataDir);

// The account's settings file: config.ini in its folder, section = the QQ number text.
settings::SettingsFile AccountSettings(const std::filesystem::path& dataDir, std::string_view qq);

}  // namespace tallowby::app
