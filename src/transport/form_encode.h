// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Form bodies: values typed by the user or read from the service are percent-encoded before they
// go into a body, so a "&" or "=" in them cannot add or change a field.

#include <string>
#include <string_view>

namespace tallowby::transport {

// Percent-encodes every byte except the unreserved ASCII letters, digits and "-._~", in upper-case
// hex ("a b&c" -> "a%20b%26c"). Bytes of double-byte characters are encoded one by one, so a GBK
// text stays GBK once decoded. A text of digits, such as a QQ number, is unchanged.
std::string FormEncode(std::string_view value);

}  // namespace tallowby::transport
