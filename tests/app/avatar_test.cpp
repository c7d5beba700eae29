// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/avatar_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "server/images.h"

namespace tallowby::app {
namespace {

// Builds tiny GIF, PNG and JPEG byte strings and checks which inputs IsAvatarPicture accepts. The
// helpers write sizes in each format's byte order, the builders put the framing around them, and
// the table pairs whole pictures with cut, oversized or malformed ones.
std::string Be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Splits into two halves, high first: 70000 becomes 1 and 4464, so a reader that took only the low
// half would see a much smaller side.
std::string Be32(unsigned v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

std::string Gif(unsigned width, unsigned height) {
  // The explicit length 3 keeps the zero bytes, at which a plain literal would end. The header is
  // 6 + 2 + 2 + 3 = 13 bytes, the length the header-alone case cuts to.
  return "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\x00\x00", 3) + std::string(20, '\x01') + ";";
}

std::string Png(unsigned width, unsigned height) {
  return std::string("\x89PNG\r\n\x1a\n") + Be32(13) + "IHDR" + Be32(width) + Be32(height) +
         std::string("\x08\x02\x00\x00\x00", 5) + Be32(0) + Be32(0) + "IEND\xAE\x42\x60\x82";
}

std::string Jpeg(unsigned width, unsigned height) {
  const std::string app0 = "\xFF\xE0" + Be16(16) + std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
  // A segment's length counts its own two bytes: 2 + 1 + 2 + 2 + 10 = 17. Height comes before
  // width.
  const std::string frame = "\xFF\xC0" + Be16(17) + "\x08" + Be16(height) + Be16(width) + std::string(10, '\x01');
  return "\xFF\xD8" + app0 + frame + "\xFF\xDA" + Be16(8) + std::string(6, '\x02') + "data" + "\xFF\xD9";
}

TEST(AvatarPicture, OnlyWholePicturesOfSaneSizeAreKept) {
  const std::string gif = server::AvatarGif(10001);
  const struct {
    const char* name;
    std::string bytes;
    bool picture;
  } cases[] = {
      {"the service's avatar", gif, true},
      {"a GIF", Gif(40, 40), true},
      {"a PNG", Png(100, 80), true},
      {"a JPEG", Jpeg(64, 48), true},
      {"the largest side", Gif(kMaxAvatarSide, 1), true},
      {"nothing (an empty answer)", "", false},
      {"a GIF cut off by a closed connection", gif.substr(0, gif.size() / 2), false},
      {"a GIF header alone", gif.substr(0, 13), false},
      {"an error page", "<html><body>404 Not Found</body></html>", false},
      {"junk that starts like a GIF", "GIF89a" + std::string(200, '\xAB'), false},
      {"20 MB of junk dressed as a GIF", "GIF89a" + Le16(40) + Le16(40) + std::string(20 << 20, ';'), false},
      {"a GIF of no pixels", Gif(0, 40), false},
      {"a GIF too wide", Gif(kMaxAvatarSide + 1, 40), false},
      {"a PNG without its end", Png(100, 80).substr(0, 40), false},
      {"a PNG of 70000 pixels", Png(70000, 10), false},
      {"a JPEG without its end", Jpeg(64, 48).substr(0, 40), false},
      {"a JPEG with no frame header", std::string("\xFF\xD8\xFF\xDA") + Be16(4) + "zz\xFF\xD9", false},
      {"a JPEG whose segment length runs off the end", std::string("\xFF\xD8\xFF\xE0\xFF\xFF\xFF\xD9"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAvatarPicture(c.bytes), c.picture);
  }
}

}  // namespace
}  // namespace tallowby::app
