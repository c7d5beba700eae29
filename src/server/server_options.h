// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Start options of the local game service, shared by the executable and the embedding C++ API.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallowby::server {

enum class CatalogueLayout { kCompact, kSpaced };

struct AccountSeed {
  std::int64_t qq = 0;
  std::string password;  // as typed; only its triple-MD5 digest is stored
};

// The longest refine time a stove can hold: the client reads stove times in 32 bits.
inline constexpr int kMaxRefineSeconds = 2147483647;

// Bounds of the options that limit peers.
inline constexpr int kMaxRequestTimeoutSeconds = 3600;
inline constexpr int kMaxWorkers = 1024;
inline constexpr int kMaxCaptchaRate = 1000000;
inline constexpr int kMaxConnections = 1000000;
inline constexpr int kMaxCaptchaCodes = 16 * 1024 * 1024;

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;                         // 0: a free port, see GameServer::Port()
  std::string db = ":memory:";          // SQLite file, or ":memory:"
  std::string captcha;                  // fixed captcha code; empty: a random code per fetch
  std::uint64_t seed = 0;               // market rotation, draws, captchas, starting cards
  bool seedGiven = false;               // false: a seed from the system's random source
  std::int64_t clockOffset = 0;         // seconds added to the system clock
  std::optional<std::int64_t> fixedTime;  // the service clock stands at this Unix time
  // Every refine, in an own stove or a friend's, takes this many seconds (at least 1) instead of
  // its recipe's time, so tests and benchmarks can run many stove cycles quickly. The catalogue
  // script still shows the recipes' own times.
  std::optional<int> refineSeconds;
  CatalogueLayout catalogueLayout = CatalogueLayout::kCompact;
  std::string versionText;              // GBK bytes; empty: DefaultVersionText()
  std::string updateFile;               // served at updatePath, signed with updateKey
  std::string updateKey;                // PEM file with an Ed25519 private key
  std::string updatePath = "/download/tallowby";
  std::vector<AccountSeed> accounts;    // registered (or re-bound) with these passwords at start
  bool closedRegistration = false;      // refuse QQ numbers that are not registered yet
  bool testControl = false;             // serve the loopback-only /test/ endpoints
  bool verbose = false;                 // log one line per request to stderr
  // A peer must send the head and body of a request within this time from its first byte, or the
  // connection closes (408 when part of it came).
  std::chrono::milliseconds requestTimeout{10000};
  int workers = 32;                     // threads serving whole requests
  int maxConnections = 4096;            // open at once; the longest idle makes room for a new one
  int connectionsPerPeer = 32;          // per address (an IPv6 /64) outside loopback; 0: no limit
  int captchaFetchesPerMinute = 120;    // per peer address (an IPv6 /64); more are answered 429
  int captchaCodes = 65536;             // captcha codes held at once for all clients
};

// GBK bytes of "Tallowby魔卡 v" and the project's version (today "Tallowby魔卡 v1.4"): the client's
// own version text, so that by default the service offers no update.
std::string DefaultVersionText();

struct ParsedArgs {
  ServerOptions options;
  bool help = false;
  bool version = false;  // --version
  std::string error;  // non-empty: the arguments could not be used
};

// Reads the command line of tallowby-server (argv[0] is skipped).
ParsedArgs ParseServerArgs(int argc, const char* const* argv);

std::string ServerHelpText();

}  // namespace tallowby::server
