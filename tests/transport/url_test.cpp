// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/http_client.h"

#include <gtest/gtest.h>

namespace tallowby::transport {
namespace {

struct UrlCase {
  const char* url;
  const char* host;
  int port;
  const char* path;
};

TEST(UrlSplit, HostPortAndPathOfEachUrlForm) {
  const UrlCase cases[] = {
      {"http://example.com:8080/cgi-bin/x?a=1&b=2", "example.com", 8080, "/cgi-bin/x?a=1&b=2"},
      {"http://example.com", "example.com", 80, "/"},
      {"http://example.com/", "example.com", 80, "/"},
      {"HTTP://Example.COM/Path", "Example.COM", 80, "/Path"},
      {"HtTp://h.test:81", "h.test", 81, "/"},
      // No scheme: the host is the text before the first "/".
      {"example.com:8080/x?y=1", "example.com", 8080, "/x?y=1"},
      {"example.com", "example.com", 80, "/"},
      {"127.0.0.1:9000/up.php", "127.0.0.1", 9000, "/up.php"},
      // The path starts at the first "/" after the host, so later hosts and schemes stay in it.
      {"http://a.test/x/http://b.test/y", "a.test", 80, "/x/http://b.test/y"},
      {"http://a.test/A.TEST/x", "a.test", 80, "/A.TEST/x"},
      // The port is the number after the first ":"; what is not a number gives 0.
      {"http://host:/x", "host", 0, "/x"},
      {"http://host:abc/x", "host", 0, "/x"},
      {"http://host:81:82/x", "host", 81, "/x"},
      // A host whose name also occurs inside the scheme text still gets the path after it.
      {"http://h/x", "h", 80, "/x"},
      {"http://tp:90/a?b", "tp", 90, "/a?b"},
      {"HTTP://HTTP/index", "HTTP", 80, "/index"},
      // No host at all.
      {"/only/a/path", "", 80, "/"},
      {"", "", 80, "/"},
      {"http://", "", 80, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlPath(c.url), c.path);
  }
}

}  // namespace
}  // namespace tallowby::transport
