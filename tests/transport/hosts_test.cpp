// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/hosts.h"

#include <gtest/gtest.h>

namespace tallowby::transport {
namespace {

// Checks that one address fills the six host roles, that a replaced configuration is what later
// reads see, how a URL is joined, and which host and port texts are accepted. No fixture guards
// the process-wide configuration, so the test that replaces it must put the old value back itself.
TEST(Hosts, OneServerTakesEveryRole) {
  const HostConfig config = HostConfigForServer("127.0.0.1:8123");
  for (const std::string* role : {&config.login, &config.game, &config.statics, &config.avatar,
                                  &config.imageCache, &config.update}) {
    EXPECT_EQ(*role, "127.0.0.1:8123");
  }
}

TEST(Hosts, SetHostsReplacesTheProcessWideValue) {
  // This has to be a copy, because SetHosts replaces the value that Hosts() reports.
  const HostConfig saved = Hosts();
  HostConfig config = HostConfigForServer("a.test");
  config.update = "updates.test:81";
  SetHosts(config);
  EXPECT_EQ(Hosts().game, "a.test");
  EXPECT_EQ(Hosts().update, "updates.test:81");
  SetHosts(saved);
}

TEST(Hosts, HostUrlJoinsSchemeHostAndPath) {
  EXPECT_EQ(HostUrl("127.0.0.1:8080", "/cgi-bin/card_user_infoget"), "http://127.0.0.1:8080/cgi-bin/card_user_infoget");
  EXPECT_EQ(HostUrl("game.test", "/up.php"), "http://game.test/up.php");
}

// Accepted text comes back trimmed, in lower case and without leading zeros in the port. Ports run
// from 1 to 65535, and the twenty-digit one must be rejected rather than wrap round into that
// range.
TEST(Hosts, ValidHostPortAcceptsHostNamesAndPortsInRange) {
  const struct {
    const char* input;
    const char* normalised;  // nullptr: rejected
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"localhost:1", "localhost:1"},
      {"Game-1.Example.COM:65535", "game-1.example.com:65535"},
      {"  host.test:80 ", "host.test:80"},
      {"host.test:0080", "host.test:80"},
      {"", nullptr},
      {":8080", nullptr},
      {"host.test:", nullptr},
      {"host.test:0", nullptr},
      {"host.test:65536", nullptr},
      {"host.test:99999999999999999999", nullptr},
      {"host.test:8o", nullptr},
      {"host.test:-1", nullptr},
      {"host.test:+80", nullptr},
      {"host.test:80:81", nullptr},
      {"host test", nullptr},
      {"host.test/path", nullptr},
      {"user@host.test", nullptr},
      {"http://host.test", nullptr},
      {"[::1]:80", nullptr},
      {"host_name", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = ValidHostPort(c.input);
    if (c.normalised == nullptr) {
      EXPECT_FALSE(result.has_value());
    } else {
      // ASSERT leaves the test here, since the next line dereferences the optional.
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c.normalised);
    }
  }
}

}  // namespace
}  // namespace tallowby::transport
