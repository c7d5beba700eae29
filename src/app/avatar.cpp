// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/avatar.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "gamedata/activity_log.h"
#include "settings/ini_file.h"
#include "text/encoding.h"
#include "transport/form_encode.h"
#include "transport/hosts.h"
#include "transport/http_client.h"

namespace tallowby::app {
namespace {

using text::Gb;

// The stored file's bytes; nothing when it is missing or unreadable, and no bytes when it is too
// large to be an avatar (such a file is not read at all, and counts as no picture).
std::optional<std::string> ReadStored(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kMaxAvatarBytes) return std::string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string LoadAvatar(const std::filesystem::path& file, std::string_view qq, gamedata::ActivityLog& log) {
  const std::optional<std::string> stored = ReadStored(file);
  if (stored && IsAvatarPicture(*stored)) return *stored;

  const std::string path = "/" + transport::FormEncode(qq) + "/10/00";
  std::string picture = transport::Request(transport::HostUrl(transport::Hosts().avatar, path), "GET", "", "");
  std::error_code error;
  if (!IsAvatarPicture(picture)) {
    if (stored) std::filesystem::remove(file, error);
    log.Append(Gb("[信息]没有收到头像图片，下次启动时再取。\r\n"));
    return {};
  }
  if (!settings::WriteFileAtomically(file, picture)) log.Append(Gb("[信息]无法保存头像图片。\r\n"));
  return picture;
}

}  // namespace tallowby::app
