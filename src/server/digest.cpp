#include "server/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "text/text.h"

namespace tallowby::server {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string RawDigest(const EVP_MD* md, std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// Decodes UTF-8 into UTF-16 code units and keeps the low byte of each unit.
std::string LowBytesOfUtf16(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = lead;
    std::size_t extra = 0;
    if (lead >= 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else if (lead >= 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if (lead >= 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    }
    for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      const std::uint32_t v = cp - 0x10000;
      out.push_back(static_cast<char>((0xD800 + (v >> 10)) & 0xFF));
      out.push_back(static_cast<char>((0xDC00 + (v & 0x3FF)) & 0xFF));
    } else {
      out.push_back(static_cast<char>(cp & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  const std::string raw = RawDigest(EVP_md5(), bytes);
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), true);
}

std::string PasswordDigest(std::string_view utf8Password) {
  std::string round = RawDigest(EVP_md5(), LowBytesOfUtf16(utf8Password));
  round = RawDigest(EVP_md5(), round);
  round = RawDigest(EVP_md5(), round);
  return Hex(reinterpret_cast<const unsigned char*>(round.data()), round.size(), true);
}

std::string LoginDigest(std::string_view d1, std::string_view code) {
  return Md5Hex(std::string(d1) + text::ToUpperAscii(code));
}

std::string Sha256Hex(std::string_view bytes) {
  const std::string raw = RawDigest(EVP_sha256(), bytes);
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), false);
}

std::string RandomToken(std::size_t length, std::string_view alphabet) {
  std::string out;
  out.reserve(length);
  // Rejection sampling keeps every character equally likely.
  const unsigned limit = 256 - (256 % alphabet.size());
  while (out.size() < length) {
    std::array<unsigned char, 64> buffer{};
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
      throw std::runtime_error("no random source");
    }
    for (unsigned char b : buffer) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}

bool EqualsConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tallowby::server
