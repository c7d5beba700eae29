// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small GIF writer (16-colour palette, LZW codes kept at 5 bits by regular clear codes): enough
// for the avatar pictures, with no image library.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tallowby::server {

using Rgb = std::array<std::uint8_t, 3>;

// `indices` holds width * height palette indices (0..15), row by row.
std::string EncodeGif(int width, int height, const std::array<Rgb, 16>& palette,
                      const std::vector<std::uint8_t>& indices);

}  // namespace tallowby::server
