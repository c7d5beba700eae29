// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/avatar_picture.h"

#include <cstdint>

namespace tallowby::app {
namespace {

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

}  // namespace

bool IsAvatarPicture(std::string_view bytes) {
  if (bytes.size() > kMaxAvatarBytes) return false;
  return IsGif(bytes) || IsPng(bytes) || IsJpeg(bytes);
}

}  // namespace tallowby::app
