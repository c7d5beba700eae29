// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "server/market.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

// Builds the service's digests and tokens on OpenSSL. The MD5 and SHA-256 functions all go through
// one helper that returns raw bytes, which they turn into hex as their last step. TokenSource
// passes requests on to RandomToken unless it was given a seed; then it draws from a SplitMix64
// sequence, so the same calls in the same order repeat the same tokens.
std::string RawDigest(const EVP_MD* md, std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr);
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// The password as the login script hashes it: the low byte of each UTF-16 code unit.
std::string LowBytesOfUtf16(std::string_view utf8) {
  std::string out;
  for (const char16_t unit : text::Utf8ToUtf16(utf8)) out.push_back(static_cast<char>(unit & 0xFF));
  return out;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  const std::string raw = RawDigest(EVP_md5(), bytes);
  return text::Hex(raw, true);
}

std::string PasswordDigest(std::string_view utf8Password) {
  std::string round = RawDigest(EVP_md5(), LowBytesOfUtf16(utf8Password));
  // Each further round hashes the 16 raw bytes of the one before, not their hex text.
  round = RawDigest(EVP_md5(), round);
  round = RawDigest(EVP_md5(), round);
  return text::Hex(round, true);
}

std::string LoginDigest(std::string_view d1, std::string_view code) {
  // Upper-casing makes the digest the same whichever case the code's letters are in.
  return Md5Hex(std::string(d1) + text::ToUpperAscii(code));
}

std::string Sha256Hex(std::string_view bytes) {
  const std::string raw = RawDigest(EVP_sha256(), bytes);
  return text::Hex(raw, false);
}

// The alphabet must hold 1 to 256 characters: an empty one divides by zero, and a longer one makes
// the limit 0, so the loop would never end.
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
      // With 62 characters the limit is 248. Without this test, bytes 248 to 255 would give the
      // first eight characters five chances in 256 and the others four.
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}

TokenSource::TokenSource(std::optional<std::uint64_t> seed) {
  // Its own stream, apart from the market's, the draws' and the captcha pictures'.
  if (seed) state_ = *seed ^ 0x70CE45ULL;
}

std::string TokenSource::Next(std::size_t length, std::string_view alphabet) {
  if (!state_) return RandomToken(length, alphabet);
  std::lock_guard lock(mutex_);
  SplitMix64 generator(*state_);
  std::string out;
  out.reserve(length);
  while (out.size() < length) out.push_back(alphabet[generator.Below(alphabet.size())]);
  // Saving the generator's next output as the new state moves the sequence on; otherwise each call
  // would start from the same point.
  state_ = generator.Next();
  return out;
}

bool EqualsConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without an early exit, so the time taken does not show where the
  // first one lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tallowby::server
