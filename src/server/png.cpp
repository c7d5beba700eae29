// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/png.h"

#include <algorithm>
#include <array>

namespace tallowby::server {
namespace {

// Writes greyscale PNG files without a compression library. EncodePngGrey puts a filter byte
// before each row, wraps the rows in a zlib stream of stored blocks and frames everything as
// chunks. Two checksums are involved: Adler-32 over the raw rows inside the stream, and CRC-32
// over each chunk, using this table, which is built once on first use.
const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void PutBigEndian32(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

// The length counts the data alone, while the CRC covers the type and the data.
void PutChunk(std::string* out, std::string_view type, std::string_view data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out->append(body);
  PutBigEndian32(out, Crc32(body));
}

// zlib stream of stored (uncompressed) deflate blocks of at most 65535 bytes each.
std::string StoredZlib(std::string_view raw) {
  std::string out = "\x78\x01";
  std::size_t pos = 0;
  // The body runs at least once, so empty input still yields the final block that the stream
  // needs.
  do {
    const std::size_t size = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + size == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(size & 0xFF));
    out.push_back(static_cast<char>(size >> 8));
    // The size is followed by its complement, both low byte first: 1560 bytes, a 64 x 24 image,
    // gives 18 06 E7 F9.
    out.push_back(static_cast<char>(~size & 0xFF));
    out.push_back(static_cast<char>((~size >> 8) & 0xFF));
    out.append(raw.substr(pos, size));
    pos += size;
  } while (pos < raw.size());
  PutBigEndian32(&out, Adler32(raw));
  return out;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (unsigned char b : bytes) c = CrcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::uint32_t Adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : bytes) {
    // Reducing at each step keeps both sums below 65521, so nothing overflows and b fits the upper
    // 16 bits.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Pixels are read row by row from the top, and the vector must hold at least width * height of
// them.
std::string EncodePngGrey(int width, int height, const std::vector<std::uint8_t>& pixels) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBigEndian32(&header, static_cast<std::uint32_t>(width));
  PutBigEndian32(&header, static_cast<std::uint32_t>(height));
  // The explicit length is needed because the text contains zero bytes, at which a plain
  // conversion would stop.
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit greyscale, deflate, no filter, no interlace
  PutChunk(&out, "IHDR", header);
  std::string raw;
  raw.reserve(static_cast<std::size_t>((width + 1) * height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type None
    for (int x = 0; x < width; ++x) raw.push_back(static_cast<char>(pixels[static_cast<std::size_t>(y * width + x)]));
  }
  PutChunk(&out, "IDAT", StoredZlib(raw));
  PutChunk(&out, "IEND", "");
  return out;
}

}  // namespace tallowby::server
