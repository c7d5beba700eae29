// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/game_request.h"

#include <openssl/evp.h>

#include <array>
#include <string>

#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/hosts.h"
#include "transport/http_client.h"

namespace tallowby::transport {
namespace {

using Md5Digest = std::array<unsigned char, 16>;

// Sends card-game calls and computes the MD5 values they and the login use. GameRequest is
// RawGameRequest plus a conversion of the answer, and both take the game host from the calling
// thread's Hosts. LoginDigest chains Md5 over raw digests and turns to hex text only for its last
// two steps.
Md5Digest Md5(std::string_view data) {
  Md5Digest digest{};
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr);
  return digest;
}

// The view points into `digest`, so it must not outlive it; a temporary lasts just to the end of
// the full expression.
std::string_view AsText(const Md5Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

std::string RawGameRequest(std::string_view endpoint, std::string_view body) {
  std::string path = endpoint::kCgiPrefix;
  path += endpoint;
  return Request(HostUrl(Hosts().game, path), "POST", "", body);
}

std::string GameRequest(std::string_view endpoint, std::string_view body) {
  return text::Utf8ToGb18030(RawGameRequest(endpoint, body));
}

std::string Md5Hex(std::string_view data) { return text::Hex(AsText(Md5(data))); }

namespace {

// The password as the login script hashes it: one byte per UTF-16 code unit, its low 8 bits.
std::string DigestBytes(std::string_view password) {
  std::string bytes;
  // U+4E2D becomes the single byte 0x2D; a character stored as a surrogate pair gives two bytes.
  for (const char16_t unit : text::Gb18030ToUtf16(password)) bytes += static_cast<char>(unit & 0xFF);
  return bytes;
}

}  // namespace

std::string LoginDigest(std::string_view password, std::string_view code) {
  const Md5Digest once = Md5(DigestBytes(password));
  const Md5Digest twice = Md5(AsText(once));
  const std::string d1 = text::Hex(AsText(Md5(AsText(twice))));
  // Only the code needs upper-casing, as Hex already gives upper-case digits. The case matters
  // because these characters are themselves hashed.
  return Md5Hex(d1 + text::ToUpperAscii(code));
}

}  // namespace tallowby::transport
