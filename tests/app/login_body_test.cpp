// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/login.h"

#include <gtest/gtest.h>

#include "transport/form_encode.h"

namespace tallowby::app {
namespace {

// Compares the login form body and the output of the percent-encoder with exact literals, so a
// moved field or a changed escape shows up as a failure here.
TEST(LoginBody, PiecesInOrderWithTypedValuesEncoded) {
  EXPECT_EQ(LoginBody("img.example:8080", "12345", "ABCDEF", "ab1C"),
            "u1=http%3A%2F%2Fimg.example%3A8080%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment"
            "&fp=loginerroralert&h=1&u=12345&p=ABCDEF&verifycode=ab1C&aid=15000101&from_ui=1");
  // Nothing typed can add a field of its own.
  const std::string body = LoginBody("h", "1&p=x", "D", "a b=");
  // The typed & turns into %26 and the = into %3D, so 1&p=x stays inside u and the real p still
  // holds D.
  EXPECT_NE(body.find("&u=1%26p%3Dx&p=D&verifycode=a%20b%3D&"), std::string::npos);
}

TEST(FormEncode, KeepsUnreservedBytesOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"10001", "10001"},
      {"aZ09-._~", "aZ09-._~"},
      {" 1 ", "%201%20"},
      {"a&b=c+d%", "a%26b%3Dc%2Bd%25"},
      {"\xD6\xD0", "%D6%D0"},
      {"/\r\n", "%2F%0D%0A"},
  };
  // A space gives %20 and a plus %2B; D6 D0 is escaped byte by byte.
  for (const auto& c : cases) EXPECT_EQ(transport::FormEncode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tallowby::app
