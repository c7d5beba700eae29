// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Digests and secrets of the web login.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tallowby::server {

// MD5 of the bytes, 32 upper-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The login's password digest D1: MD5 applied three times (each round over the previous raw
// 16-byte digest), in upper-case hex. The password is UTF-8; like the client, each character
// counts as the low 8 bits of its UTF-16 code unit, so an ASCII password is hashed as its bytes.
std::string PasswordDigest(std::string_view utf8Password);

// The value the client posts as `p`: MD5 of D1 followed by the upper-cased captcha code.
std::string LoginDigest(std::string_view d1, std::string_view code);

// SHA-256 of the bytes in lower-case hex; session keys are stored only in this form.
std::string Sha256Hex(std::string_view bytes);

// `length` characters drawn from `alphabet` with the system's cryptographic random source.
std::string RandomToken(std::size_t length, std::string_view alphabet);

// Where the session and captcha tokens come from: the system's cryptographic random source, or,
// for a service in test mode started with a seed, a generator seeded from it, so that a test is
// handed the same cookies on every run. Such a service already lets any loopback peer act for any
// account, so tokens that can be foretold give nothing more away. Thread-safe.
class TokenSource {
 public:
  explicit TokenSource(std::optional<std::uint64_t> seed = std::nullopt);
  TokenSource(const TokenSource&) = delete;
  TokenSource& operator=(const TokenSource&) = delete;

  // `length` characters from `alphabet`.
  std::string Next(std::size_t length, std::string_view alphabet);

 private:
  std::mutex mutex_;
  std::optional<std::uint64_t> state_;  // splitmix64's state when seeded
};

bool EqualsConstantTime(std::string_view a, std::string_view b);

}  // namespace tallowby::server
