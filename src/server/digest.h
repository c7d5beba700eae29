// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Digests and secrets of the web login.

#include <cstddef>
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

bool EqualsConstantTime(std::string_view a, std::string_view b);

}  // namespace tallowby::server
