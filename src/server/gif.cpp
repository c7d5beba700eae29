// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/gif.h"

#include <algorithm>

namespace tallowby::server {
namespace {

constexpr int kMinCodeSize = 4;
constexpr unsigned kClearCode = 1u << kMinCodeSize;
constexpr unsigned kEndCode = kClearCode + 1;
constexpr int kCodeWidth = kMinCodeSize + 1;
// After a clear code the decoder's table starts at 18 and grows by one per code; a clear code
// after every 12 pixels keeps it below 32, so every code stays 5 bits wide.
constexpr int kPixelsPerClear = 12;

class BitWriter {
 public:
  void Put(unsigned code) {
    buffer_ |= code << bits_;
    bits_ += kCodeWidth;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  std::string Finish() {
    if (bits_ > 0) bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
    return bytes_;
  }

 private:
  std::string bytes_;
  unsigned buffer_ = 0;
  int bits_ = 0;
};

void PutLittleEndian16(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

std::string EncodeGif(int width, int height, const std::array<Rgb, 16>& palette,
                      const std::vector<std::uint8_t>& indices) {
  std::string out = "GIF89a";
  PutLittleEndian16(&out, width);
  PutLittleEndian16(&out, height);
  out.push_back(static_cast<char>(0xB3));  // global table of 16 colours, 4 bits of resolution
  out.push_back(0);                        // background colour
  out.push_back(0);                        // pixel aspect ratio
  for (const Rgb& colour : palette) {
    for (std::uint8_t c : colour) out.push_back(static_cast<char>(c));
  }
  out.push_back(',');
  PutLittleEndian16(&out, 0);
  PutLittleEndian16(&out, 0);
  PutLittleEndian16(&out, width);
  PutLittleEndian16(&out, height);
  out.push_back(0);  // no local table, not interlaced
  out.push_back(static_cast<char>(kMinCodeSize));

  BitWriter codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % kPixelsPerClear == 0) codes.Put(kClearCode);
    codes.Put(indices[i] & 0x0F);
  }
  codes.Put(kEndCode);
  const std::string data = codes.Finish();
  for (std::size_t pos = 0; pos < data.size(); pos += 255) {
    const std::size_t size = std::min<std::size_t>(255, data.size() - pos);
    out.push_back(static_cast<char>(size));
    out.append(data, pos, size);
  }
  out.push_back(0);
  out.push_back(';');
  return out;
}

}  // namespace tallowby::server
