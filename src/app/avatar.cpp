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

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kPngEnd = "IEND\xAE\x42\x60\x82";
constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";
constexpr std::string_view kJpegEnd = "\xFF\xD9";

unsigned Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }
unsigned LittleEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) | Byte(bytes, at + 1) << 8; }
unsigned BigEndian16(std::string_view bytes, std::size_t at) { return Byte(bytes, at) << 8 | Byte(bytes, at + 1); }
std::uint64_t BigEndian32(std::string_view bytes, std::size_t at) {
  return std::uint64_t{BigEndian16(bytes, at)} << 16 | BigEndian16(bytes, at + 2);
}

bool SaneSides(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxAvatarSide && height <= kMaxAvatarSide;
}

// Header (6), logical screen width and height, and the trailer byte ';' at the end.
bool IsGif(std::string_view bytes) {
  if (!bytes.starts_with("GIF87a") && !bytes.starts_with("GIF89a")) return false;
  return bytes.size() >= 14 && bytes.back() == ';' && SaneSides(LittleEndian16(bytes, 6), LittleEndian16(bytes, 8));
}

// Signature, then the IHDR chunk with width and height; the IEND chunk closes the file.
bool IsPng(std::string_view bytes) {
  if (!bytes.starts_with(kPngSignature) || bytes.size() < 24 + kPngEnd.size()) return false;
  return bytes.substr(12, 4) == "IHDR" && bytes.ends_with(kPngEnd) &&
         SaneSides(BigEndian32(bytes, 16), BigEndian32(bytes, 20));
}

bool IsStartOfFrame(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The segments from the start mark to the first frame header, which gives height and width; the
// file ends with the end-of-image mark.
bool IsJpeg(std::string_view bytes) {
  if (!bytes.starts_with(kJpegStart) || !bytes.ends_with(kJpegEnd)) return false;
  std::size_t at = 2;
  while (at + 9 <= bytes.size()) {
    if (Byte(bytes, at) != 0xFF) return false;
    const unsigned marker = Byte(bytes, at + 1);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (IsStartOfFrame(marker)) return SaneSides(BigEndian16(bytes, at + 7), BigEndian16(bytes, at + 5));
    if (marker == 0xDA || marker == 0xD9) return false;  // image data or its end before any frame header
    at += 2 + BigEndian16(bytes, at + 2);
  }
  return false;
}

// The stored file's bytes; nothing when it is missing, unreadable or too large to be an avatar
// (such a file is not read at all).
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

bool IsAvatarPicture(std::string_view bytes) {
  if (bytes.size() > kMaxAvatarBytes) return false;
  return IsGif(bytes) || IsPng(bytes) || IsJpeg(bytes);
}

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
