// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/images.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/gif.h"
#include "server/png.h"

namespace tallowby::server {
namespace {

// Takes the bytes written by the PNG, GIF, captcha and avatar encoders apart again and compares
// them with the pixels that went in. For PNG, Chunks splits the file and checks each CRC, then
// InflateStored unpacks the IDAT data and checks its Adler-32. Both read numbers through
// BigEndian32, which casts each char to unsigned first so that bytes from 0x80 up do not
// sign-extend. DecodeGif is an LZW decoder for the GIF side. The checksum functions are tested
// against fixed values because the PNG readers rely on them.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

TEST(Checksums, MatchTheirReferenceValues) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926U);
  // For CRC-32 the all-ones start value and the final inversion cancel on empty input, giving 0.
  // Adler-32 starts its low half at 1, so its empty value is 1.
  EXPECT_EQ(Crc32(""), 0U);
  EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398U);
  EXPECT_EQ(Adler32(""), 1U);
}

struct PngChunk {
  std::string type;
  std::string data;
};

// Walks the chunks, checking each CRC.
std::vector<PngChunk> Chunks(const std::string& png) {
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  // Besides its data a chunk takes 12 bytes: length, type and CRC, 4 each. A shorter tail ends the
  // loop, and the size check after it reports the leftover bytes.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = BigEndian32(png, at);
    PngChunk chunk{png.substr(at + 4, 4), png.substr(at + 8, length)};
    // The CRC covers the type and the data but not the length field, hence 4 + length bytes
    // starting at the type.
    EXPECT_EQ(BigEndian32(png, at + 8 + length), Crc32(png.substr(at + 4, 4 + length))) << chunk.type;
    chunks.push_back(chunk);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

// Inflates a zlib stream made of stored blocks only.
std::string InflateStored(const std::string& zlib) {
  // The two zlib header bytes, read as one big-endian number, must be a multiple of 31.
  EXPECT_EQ((static_cast<unsigned char>(zlib[0]) * 256 + static_cast<unsigned char>(zlib[1])) % 31, 0);
  std::string out;
  std::size_t at = 2;
  for (;;) {
    // Bit 0 marks the last block and bits 1 and 2 give its kind. A stored block fills whole bytes,
    // so the next header starts on a byte boundary too.
    const auto header = static_cast<unsigned char>(zlib[at]);
    EXPECT_EQ(header & 6, 0);  // stored
    const std::size_t len = static_cast<unsigned char>(zlib[at + 1]) | (static_cast<unsigned char>(zlib[at + 2]) << 8);
    const std::size_t nlen = static_cast<unsigned char>(zlib[at + 3]) | (static_cast<unsigned char>(zlib[at + 4]) << 8);
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    out += zlib.substr(at + 5, len);
    at += 5 + len;
    if (header & 1) break;
  }
  // The closing checksum is big-endian, unlike the little-endian block lengths above.
  EXPECT_EQ(BigEndian32(zlib, at), Adler32(out));
  EXPECT_EQ(at + 4, zlib.size());
  return out;
}

TEST(Png, GreyImageDecodesToItsPixels) {
  std::vector<std::uint8_t> pixels(7 * 3);
  // The values run from 0 to 20 * 11 = 220, so they fit a byte and are all different; a shifted or
  // swapped pixel shows.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 11);
  const std::string png = EncodePngGrey(7, 3, pixels);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto chunks = Chunks(png);
  ASSERT_EQ(chunks.size(), 3U);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(BigEndian32(chunks[0].data, 0), 7U);
  EXPECT_EQ(BigEndian32(chunks[0].data, 4), 3U);
  // Bit depth 8 and colour type 0 (grey), then default compression, default filtering and no
  // interlacing.
  EXPECT_EQ(chunks[0].data.substr(8), std::string("\x08\x00\x00\x00\x00", 5));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  const std::string raw = InflateStored(chunks[1].data);
  ASSERT_EQ(raw.size(), 3U * 8);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(raw[static_cast<std::size_t>(y * 8)], 0);
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(static_cast<unsigned char>(raw[static_cast<std::size_t>(y * 8 + 1 + x)]), pixels[static_cast<std::size_t>(y * 7 + x)]);
    }
  }
}

TEST(Png, LargeImagesSpanSeveralStoredBlocks) {
  std::vector<std::uint8_t> pixels(400 * 200, 9);
  const auto chunks = Chunks(EncodePngGrey(400, 200, pixels));
  // 401 * 200 = 80200 bytes is more than the 65535 one stored block can hold, so the reader has to
  // go past a block that is not the last.
  EXPECT_EQ(InflateStored(chunks[1].data).size(), 401U * 200);
}

TEST(Captcha, EachCodeGivesADifferentValidPicture) {
  const std::string a = CaptchaPng("AB23", 1);
  const std::string b = CaptchaPng("XY89", 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(Chunks(a).size(), 3U);
  for (char c : kCaptchaAlphabet) EXPECT_EQ(std::string("0O1I").find(c), std::string::npos);
}

// Decodes the single image of a GIF written by EncodeGif (LZW with any code widths).
std::vector<std::uint8_t> DecodeGif(const std::string& gif, int* width, int* height) {
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  *width = static_cast<unsigned char>(gif[6]) | (static_cast<unsigned char>(gif[7]) << 8);
  *height = static_cast<unsigned char>(gif[8]) | (static_cast<unsigned char>(gif[9]) << 8);
  const auto flags = static_cast<unsigned char>(gif[10]);
  // Signature and screen descriptor take 13 bytes. A global palette adds 3 bytes per colour: with
  // size bits 3 there are 2 << 3 = 16 colours, 48 bytes, and the image descriptor starts at 61.
  std::size_t at = 13 + ((flags & 0x80) ? 3 * (2u << (flags & 7)) : 0);
  EXPECT_EQ(gif[at], ',');
  at += 10;
  const int minCode = gif[at++];
  std::string data;
  // The sub-blocks are joined before decoding because a code may begin in one and end in the next.
  while (gif[at] != 0) {
    const std::size_t size = static_cast<unsigned char>(gif[at]);
    data += gif.substr(at + 1, size);
    at += 1 + size;
  }
  EXPECT_EQ(gif.substr(at + 1), ";");
  const int clear = 1 << minCode;
  std::vector<std::vector<std::uint8_t>> table;
  auto reset = [&] {
    table.clear();
    // The two entries past the colours hold the places of the clear and end codes, so the first
    // learned string gets index clear + 2.
    for (int i = 0; i < clear + 2; ++i) table.push_back({static_cast<std::uint8_t>(i)});
  };
  reset();
  int width_bits = minCode + 1;
  std::size_t bit = 0;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> previous;
  for (;;) {
    int code = 0;
    for (int k = 0; k < width_bits; ++k, ++bit) {
      code |= ((static_cast<unsigned char>(data[bit / 8]) >> (bit % 8)) & 1) << k;
    }
    if (code == clear) {
      reset();
      width_bits = minCode + 1;
      previous.clear();
      continue;
    }
    if (code == clear + 1) break;
    std::vector<std::uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[static_cast<std::size_t>(code)];
    } else {
      // The code names the string the encoder has just made and this table lacks. For 5 5 5 it
      // sends 5 and then the code of "5 5", which must be the previous string plus its own first
      // value.
      entry = previous;
      entry.push_back(previous[0]);
    }
    if (!previous.empty()) {
      auto added = previous;
      added.push_back(entry[0]);
      table.push_back(added);
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = entry;
    // Codes widen once the table fills the current width. With minCode 4 they start at 5 bits and
    // go to 6 at 32 entries; 12 bits is the limit of the format.
    if (static_cast<int>(table.size()) == (1 << width_bits) && width_bits < 12) ++width_bits;
  }
  return out;
}

TEST(Gif, DecodesToTheIndicesWritten) {
  std::array<Rgb, 16> palette{};
  std::vector<std::uint8_t> indices(13 * 5);
  // 7 and 16 share no factor, so the 65 pixels run through all 16 palette indices.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 7) % 16);
  int w = 0, h = 0;
  EXPECT_EQ(DecodeGif(EncodeGif(13, 5, palette, indices), &w, &h), indices);
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 5);
}

TEST(Avatar, IsA40PixelGifThatDependsOnTheNumber) {
  int w = 0, h = 0;
  EXPECT_EQ(DecodeGif(AvatarGif(10001), &w, &h).size(), 1600U);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(AvatarGif(10001), AvatarGif(10001));
  EXPECT_NE(AvatarGif(10001), AvatarGif(10002));
}

}  // namespace
}  // namespace tallowby::server
