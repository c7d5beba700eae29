// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/images.h"

#include <array>
#include <vector>

#include "server/gif.h"
#include "server/market.h"
#include "server/png.h"

namespace tallowby::server {
namespace {

// 5 x 7 glyphs, one string of 7 rows of 5 columns each ('#' is ink).
struct Glyph {
  char c;
  const char* rows;
};

// The characters here are exactly those of kCaptchaAlphabet. Each string must be 35 characters
// long, since CaptchaPng reads rows[gy * 5 + gx] with no length check.
constexpr Glyph kFont[] = {
    {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
    {'C', " ### #   ##    #    #    #   # ### "}, {'D', "#### #   ##   ##   ##   ##   ##### "},
    {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
    {'G', " ### #   ##    # ####   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
    {'J', "  ###   #    #    #    # #  #  ##  "}, {'K', "#   ##  # # #  ##   # #  #  # #   #"},
    {'L', "#    #    #    #    #    #    #####"}, {'M', "#   ### ### # ##   ##   ##   ##   #"},
    {'N', "#   ###  ## # ##  ###   ##   ##   #"}, {'P', "#### #   ##   ##### #    #    #    "},
    {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
    {'S', " #####    #     ###     #    ##### "}, {'T', "#####  #    #    #    #    #    #  "},
    {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
    {'W', "#   ##   ##   ##   ## # ### ###   #"}, {'X', "#   ##   # # #   #   # # #   ##   #"},
    {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
    {'2', " ### #   #    #   #   #   #   #####"}, {'3', "#####   #   #     #     ##   # ### "},
    {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
    {'6', "  ##  #   #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
    {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #   #  ##  "},
};

// Matches the exact character, so a lower-case letter finds nothing. The null result is what makes
// CaptchaPng leave that position blank.
const char* GlyphRows(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return g.rows;
  }
  return nullptr;
}

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Each glyph cell becomes a 2 x 2 block, so a drawn letter takes 10 x 14 pixels.
constexpr int kScale = 2;
constexpr int kCaptchaWidth = 64;
constexpr int kCaptchaHeight = 24;

}  // namespace

// All draws come from one generator in a fixed order: background, dots, then each letter's
// position and ink. Adding or reordering a draw changes the picture for a given seed. Letters are
// painted last so that no dot covers them.
std::string CaptchaPng(std::string_view code, std::uint64_t noiseSeed) {
  SplitMix64 random(noiseSeed);
  std::vector<std::uint8_t> pixels(kCaptchaWidth * kCaptchaHeight);
  // The background is light, 215 to 254.
  for (auto& p : pixels) p = static_cast<std::uint8_t>(215 + random.Below(40));
  for (int dot = 0; dot < 60; ++dot) {
    // Dots are mid-grey, 100 to 179. Two may land on the same pixel, so 60 is an upper limit.
    pixels[random.Below(pixels.size())] = static_cast<std::uint8_t>(100 + random.Below(80));
  }
  // The width has room for four letters; further characters are ignored.
  for (std::size_t i = 0; i < code.size() && i < 4; ++i) {
    const char* rows = GlyphRows(code[i]);
    if (!rows) continue;
    // The largest offset is 4 + 3 * 15 + 2 = 51, so the fourth letter ends at column 60. With a
    // pitch of 15 and a jitter of at most 2, neighbouring letters keep at least 3 columns between
    // them.
    const int left = 4 + static_cast<int>(i) * 15 + static_cast<int>(random.Below(3));
    const int top = 3 + static_cast<int>(random.Below(5));
    // Ink is 20 to 79, darker than the darkest dot, and the same for the whole letter.
    const auto ink = static_cast<std::uint8_t>(20 + random.Below(60));
    for (int gy = 0; gy < kGlyphHeight; ++gy) {
      for (int gx = 0; gx < kGlyphWidth; ++gx) {
        if (rows[gy * kGlyphWidth + gx] != '#') continue;
        for (int sy = 0; sy < kScale; ++sy) {
          for (int sx = 0; sx < kScale; ++sx) {
            const int x = left + gx * kScale + sx;
            const int y = top + gy * kScale + sy;
            if (x < kCaptchaWidth && y < kCaptchaHeight) pixels[static_cast<std::size_t>(y * kCaptchaWidth + x)] = ink;
          }
        }
      }
    }
  }
  return EncodePngGrey(kCaptchaWidth, kCaptchaHeight, pixels);
}

// Nothing but the number feeds the generator, so the picture needs no storage. The multiplication
// wraps modulo 2^64, which is well defined because the number is made unsigned first.
std::string AvatarGif(std::int64_t qq) {
  constexpr int kSize = 40;
  constexpr int kCells = 5;
  SplitMix64 random(static_cast<std::uint64_t>(qq) * 0x9E3779B97F4A7C15ULL);
  std::array<Rgb, 16> palette{};
  palette[0] = {240, 240, 240};
  // Channels stay within 40 to 199, darker than the 240 of the background. Separate statements fix
  // the order of the three draws.
  const std::uint8_t r = static_cast<std::uint8_t>(40 + random.Below(160));
  const std::uint8_t g = static_cast<std::uint8_t>(40 + random.Below(160));
  const std::uint8_t b = static_cast<std::uint8_t>(40 + random.Below(160));
  palette[1] = {r, g, b};
  // A left-right symmetric 5 x 5 pattern, 8 pixels per cell.
  std::array<bool, kCells * kCells> cells{};
  for (int y = 0; y < kCells; ++y) {
    // Only columns 0 to 2 are drawn, 15 draws in all; column 0 is copied to 4 and 1 to 3, while
    // column 2 mirrors onto itself.
    for (int x = 0; x <= kCells / 2; ++x) {
      const bool on = random.Below(2) == 1;
      cells[static_cast<std::size_t>(y * kCells + x)] = on;
      cells[static_cast<std::size_t>(y * kCells + (kCells - 1 - x))] = on;
    }
  }
  std::vector<std::uint8_t> indices(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Multiplying before dividing keeps the integer result useful: x = 7 gives 35 / 40 = 0, x =
      // 8 gives 1 and x = 39 gives 195 / 40 = 4.
      const int cell = (y * kCells / kSize) * kCells + (x * kCells / kSize);
      indices[static_cast<std::size_t>(y * kSize + x)] = cells[static_cast<std::size_t>(cell)] ? 1 : 0;
    }
  }
  return EncodeGif(kSize, kSize, palette, indices);
}

}  // namespace tallowby::server
