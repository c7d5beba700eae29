// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The convention behind every card-game call, and the login digest.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallowby::transport {

// POSTs `body` to "http://<game host>/cgi-bin/<endpoint>" with no extra header lines and returns
// the answer converted from UTF-8 to GB18030 (empty when no answer arrived).
std::string GameRequest(std::string_view endpoint, std::string_view body);

// The same POST with the answer's bytes as they arrived (no conversion): the box moves and the
// draw read their answers by length in bytes.
std::string RawGameRequest(std::string_view endpoint, std::string_view body);

// The login form's password digest: MD5(D1 + upper(code)) as 32 upper-case hex digits, where D1 is
// MD5 applied three times to the password (each time to the previous raw 16-byte digest), as 32
// upper-case hex digits. The password is GB18030 text; each of its characters is hashed as one
// byte, the low 8 bits of its UTF-16 code unit, so an ASCII password is hashed as its bytes.
std::string LoginDigest(std::string_view password, std::string_view code);

// 32 upper-case hex digits of MD5(data).
std::string Md5Hex(std::string_view data);

}  // namespace tallowby::transport
