// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_options.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

#include "program_notice.h"
#include "tallowby_version.h"
#include "text/encoding.h"

namespace tallowby::server {
namespace {

// Turns the command line of the game service into a ServerOptions value, reporting bad input as an
// error text. ParseServerArgs walks the arguments once, sets flags directly and hands each name
// and value to ApplyValueOption, which checks the value and stores it. Numbers go through two
// strict parsers that accept a text only when the whole of it is a decimal number that fits.
// Accounts given on the command line and in files end up in one list. The first error stops the
// walk and options applied before it stay in the result, so a caller must look at the error before
// using them.
bool ParseInt(std::string_view text, std::int64_t* value) {
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Separate from ParseInt so that a seed can use all 64 bits: 18446744073709551615 is accepted here
// but would overflow the signed parser. A leading minus is refused, since from_chars takes one
// only for signed types.
bool ParseUnsigned(std::string_view text, std::uint64_t* value) {
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Splits at the first colon, so a password may hold more of them: 10001:a:b gives account 10001
// and password a:b. Text after the colon is kept exactly, spaces included. On false the account
// may be partly filled and must be dropped.
bool ParseAccount(std::string_view text, AccountSeed* account) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ParseInt(text.substr(0, colon), &account->qq)) return false;
  account->password = std::string(text.substr(colon + 1));
  return true;
}

// Accounts from a file, one QQ:PASSWORD a line (blank lines and lines starting with '#' skipped),
// so that passwords need not stand on the command line where other users can read them.
std::string ReadAccountsFile(const std::string& path, std::vector<AccountSeed>* accounts) {
  std::ifstream in(path);
  if (!in) return "cannot read --accounts-file " + path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so the number in an error is the line's true place in
    // the file.
    ++number;
    // getline leaves the carriage return of a CRLF line, which would otherwise become the last
    // character of the password. Removing it before the blank test also lets an empty CRLF line be
    // skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    AccountSeed account;
    // Names the file and line but not the line's text, which may hold a password.
    if (!ParseAccount(line, &account)) return path + ":" + std::to_string(number) + ": expected QQ:PASSWORD";
    accounts->push_back(account);
  }
  return {};
}

// Applies one option that takes a value; returns an error text, empty on success.
std::string ApplyValueOption(std::string_view name, std::string_view value, ServerOptions* o) {
  // Holds a number in 64 bits until its range is checked, so the narrowing casts below cannot
  // change it: port 4294967376 is refused instead of turning into 80.
  std::int64_t number = 0;
  if (name == "--port") {
    if (!ParseInt(value, &number) || number < 0 || number > 65535) return "bad --port value";
    o->port = static_cast<int>(number);
  } else if (name == "--bind") {
    o->bind = std::string(value);
  } else if (name == "--db") {
    o->db = std::string(value);
  } else if (name == "--captcha") {
    o->captcha = std::string(value);
  } else if (name == "--seed") {
    if (!ParseUnsigned(value, &o->seed)) return "bad --seed value";
    // Recorded apart from the value because 0 is also a seed; the number alone could not tell a
    // given 0 from the default.
    o->seedGiven = true;
  } else if (name == "--clock-offset") {
    // Parsed straight into the option because the whole signed range is accepted; -3600 sets the
    // service clock back an hour.
    if (!ParseInt(value, &o->clockOffset)) return "bad --clock-offset value";
  } else if (name == "--time") {
    if (!ParseInt(value, &number)) return "bad --time value";
    // Assigned only after a full parse, so the optional stays empty unless a time was given. A
    // given 0 counts as a time, the start of 1970.
    o->fixedTime = number;
  } else if (name == "--refine-seconds") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxRefineSeconds) {
      return "--refine-seconds takes a whole number of seconds from 1 to " + std::to_string(kMaxRefineSeconds);
    }
    o->refineSeconds = static_cast<int>(number);
  } else if (name == "--request-timeout") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxRequestTimeoutSeconds) {
      return "--request-timeout takes a whole number of seconds from 1 to " + std::to_string(kMaxRequestTimeoutSeconds);
    }
    // Seconds convert to the option's milliseconds without loss: 10 is stored as 10000.
    o->requestTimeout = std::chrono::seconds(number);
  } else if (name == "--workers") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxWorkers) {
      return "--workers takes a number from 1 to " + std::to_string(kMaxWorkers);
    }
    o->workers = static_cast<int>(number);
  } else if (name == "--max-connections") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxConnections) {
      return "--max-connections takes a number from 1 to " + std::to_string(kMaxConnections);
    }
    o->maxConnections = static_cast<int>(number);
  } else if (name == "--peer-connections") {
    // Unlike the other connection and worker limits, this one accepts 0, which stands for no limit
    // per peer.
    if (!ParseInt(value, &number) || number < 0 || number > kMaxConnections) {
      return "--peer-connections takes a number from 0 to " + std::to_string(kMaxConnections);
    }
    o->connectionsPerPeer = static_cast<int>(number);
  } else if (name == "--captcha-codes") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxCaptchaCodes) {
      return "--captcha-codes takes a number from 1 to " + std::to_string(kMaxCaptchaCodes);
    }
    o->captchaCodes = static_cast<int>(number);
  } else if (name == "--captcha-rate") {
    if (!ParseInt(value, &number) || number < 1 || number > kMaxCaptchaRate) {
      return "--captcha-rate takes a number from 1 to " + std::to_string(kMaxCaptchaRate);
    }
    o->captchaFetchesPerMinute = static_cast<int>(number);
  } else if (name == "--catalogue-layout") {
    if (value == "compact") {
      o->catalogueLayout = CatalogueLayout::kCompact;
    } else if (value == "spaced") {
      o->catalogueLayout = CatalogueLayout::kSpaced;
    } else {
      return "--catalogue-layout takes compact or spaced";
    }
  } else if (name == "--version-text") {
    // Converted here because the option holds the encoded bytes of the answer, not UTF-8.
    o->versionText = text::Utf8ToGb18030(value);
  } else if (name == "--update-file") {
    o->updateFile = std::string(value);
  } else if (name == "--update-key") {
    o->updateKey = std::string(value);
  } else if (name == "--update-path") {
    // The empty test must come first, since front() on an empty view is undefined.
    if (value.empty() || value.front() != '/') return "--update-path must start with /";
    o->updatePath = std::string(value);
  } else if (name == "--add-account") {
    AccountSeed account;
    if (!ParseAccount(value, &account)) return "--add-account takes QQ:PASSWORD";
    // Appends rather than replaces, so the option can be repeated and mixed with --accounts-file;
    // the list keeps command-line order.
    o->accounts.push_back(account);
  } else if (name == "--accounts-file") {
    return ReadAccountsFile(std::string(value), &o->accounts);
  } else {
    return "unknown option " + std::string(name);
  }
  return {};
}

// Tells ParseServerArgs which names take no value. The list must match ApplyFlag: a name only here
// would be accepted without effect, and one only there would be treated as an option that needs a
// value.
bool IsFlag(std::string_view name) {
  return name == "--test-control" || name == "--closed-registration" || name == "--verbose";
}

void ApplyFlag(std::string_view name, ServerOptions* o) {
  if (name == "--test-control") o->testControl = true;
  if (name == "--closed-registration") o->closedRegistration = true;
  if (name == "--verbose") o->verbose = true;
}

// The program's own name and version, as its about block composes them.
std::string DefaultVersionTextUtf8() { return std::string("Tallowby魔卡 v") + kProgramVersion; }

}  // namespace

// ServerHelpText shows the same text unconverted, so both follow kProgramVersion.
std::string DefaultVersionText() { return text::Gb(DefaultVersionTextUtf8()); }

ParsedArgs ParseServerArgs(int argc, const char* const* argv) {
  ParsedArgs parsed;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      // Does not end the walk: later arguments are still read, so help and an error can both be
      // set in one result.
      parsed.help = true;
      continue;
    }
    if (arg == "--version") {
      parsed.version = true;
      continue;
    }
    // Compares the whole argument, so a flag with a value attached is not a flag: --verbose=1 is
    // split below and ends as an unknown option.
    if (IsFlag(arg)) {
      ApplyFlag(arg, &parsed.options);
      continue;
    }
    std::string_view name = arg;
    std::string_view value;
    bool inlineValue = false;
    // Splits at the first equals sign only, so the value may contain others: --update-path=/a?b=c
    // gives /a?b=c.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    // Tests the marker and not the value, so that --captcha= counts as an empty value and does not
    // swallow the next argument.
    if (!inlineValue) {
      // Runs before the name is checked, so an unknown option at the end of the line is reported
      // as missing its value.
      if (i + 1 >= argc) {
        parsed.error = "missing value for " + std::string(name);
        return parsed;
      }
      // Takes the next argument whatever it looks like, which lets --clock-offset -60 work; by the
      // same rule --db --verbose names a database --verbose. The increment keeps the loop from
      // reading the value again as an option.
      value = argv[++i];
    }
    if (std::string error = ApplyValueOption(name, value, &parsed.options); !error.empty()) {
      parsed.error = error;
      return parsed;
    }
  }
  return parsed;
}

std::string ServerHelpText() {
  // The raw string is cut in two around the default version text, and each piece ends at a closing
  // parenthesis followed by a quote, so that pair cannot appear inside the help. The defaults are
  // typed by hand and must be changed together with the initial values in ServerOptions.
  return std::string(R"(Usage: tallowby-server [options]

The local game service of Tallowby魔卡: web login, card game, catalogue, avatars and updates on
one HTTP listener. State is kept in SQLite.

Options:
  --port N                  port to listen on (default 0: a free port, printed on start)
  --bind ADDRESS            address to listen on (default 127.0.0.1)
  --db FILE                 SQLite database file (default :memory:, lost on exit)
  --captcha CODE            fixed captcha code instead of a random one per fetch
  --seed N                  seed of market rotation, draws, captchas and starting cards
  --clock-offset SECONDS    add SECONDS to the system clock (service time)
  --time UNIX_SECONDS       let the service clock stand still at this time
  --refine-seconds N        every refine (own stoves and friends' stoves) takes N seconds
                            (N >= 1) instead of its recipe's time
  --catalogue-layout compact|spaced
                            layout of /card/mk/card_info.js (default compact)
  --version-text TEXT       answer of /up.php (default ")" + DefaultVersionTextUtf8() + R"(", sent as GBK)
  --update-file FILE        executable served at the update path
  --update-key FILE         PEM Ed25519 private key; the update path + ".sig" serves the signature
                            over the version text, a line feed and the file
  --update-path PATH        URL path of the update file (default /download/tallowby)
  --add-account QQ:PASSWORD register QQ with this password, or bind the password of an
                            existing account (repeatable; visible to other local users)
  --accounts-file FILE      the same for every QQ:PASSWORD line of FILE
  --closed-registration     refuse logins of QQ numbers that are not registered
  --test-control            serve the loopback-only /test/ control endpoints
  --verbose                 log one line per request to standard error
  --request-timeout SECONDS a peer must send each request's head and body within SECONDS of
                            its first byte (default 10); slower peers get 408 and are cut off.
                            A new connection must start its request within 2 s, a kept-alive
                            one its next request within 1 s (at most 100 requests on one)
  --workers N               threads serving whole requests (default 32); requests are read
                            and answers written without them, so slow peers hold none
  --max-connections N       connections open at once (default 4096, at most what the open-file
                            limit allows); a new one beyond them closes the longest idle one,
                            or is closed itself when none is idle
  --peer-connections N      connections one peer address (an IPv6 /64) outside loopback may
                            hold (default 32; 0: no limit); loopback peers are not limited
  --captcha-rate N          captcha fetches a peer address (an IPv6 /64) may make per minute
                            (default 120); more are answered 429
  --captcha-codes N         captcha codes held at once (default 65536); when full, the
                            addresses holding the most codes lose their oldest first
  --help                    show this text
  --version                 show the version and the licence
)") + kLicenceHelpLine;
}

}  // namespace tallowby::server
