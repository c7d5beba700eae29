// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small PNG writer (8-bit greyscale, stored deflate blocks): enough for the captcha image,
// with no image library.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::server {

std::uint32_t Crc32(std::string_view bytes);
std::uint32_t Adler32(std::string_view bytes);

// `pixels` holds width * height grey values, row by row.
std::string EncodePngGrey(int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace tallowby::server
