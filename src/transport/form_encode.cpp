// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/form_encode.h"

#include "text/text.h"

namespace tallowby::transport {
namespace {

// Percent-encodes a form value byte by byte: bytes accepted by the unreserved test are copied, the
// others go through the text helper as "%" and two hex digits.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string FormEncode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    // A GBK trail byte that equals an ASCII letter, such as 0x41, goes out as "A" and decodes to
    // the same byte.
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      text::AppendPercentEscape(out, c);
    }
  }
  return out;
}

}  // namespace tallowby::transport
