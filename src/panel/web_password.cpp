// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/web_password.h"

#include "runtime/echo_off.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>

#include "settings/ini_file.h"

namespace tallowby::panel {
namespace {

// Turns a password into a salted hash string, checks a password against such a string, and reads
// and writes the [web] values of the ini file. Setting goes from SetWebPassword through ReadLine
// and HashWebPassword to WriteWebPasswordHash; checking goes from CheckWebPassword through
// ParseStored, which recovers the salt and the count, to the same Derive. Writer and parser share
// one text format, so the scheme name, the field order and the hex case must change in both
// together, and values already saved would then stop matching.
constexpr std::string_view kScheme = "pbkdf2-sha256";
// Used for new hashes only: ParseStored takes a salt of any length but zero, so values saved with
// another length still check.
constexpr std::size_t kSaltBytes = 16;
// Both the length asked of PBKDF2 and the exact length ParseStored demands; another value here
// refuses every hash saved before.
constexpr std::size_t kHashBytes = 32;
// Nobody types a password this long; a longer line is refused, not cut.
constexpr std::size_t kMaxPasswordBytes = 1024;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not what HashWebPassword writes
}

// Nothing for empty text, an odd number of digits or a digit HexDigit refuses. "0a" gives the one
// byte 10, while "0A" gives nothing.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// `out` must have room for kHashBytes bytes.
bool Derive(std::string_view password, std::string_view salt, int iterations, unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                           iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

// Splits "a$b$c$d" into exactly four fields.
std::optional<std::array<std::string_view, 4>> Fields(std::string_view stored) {
  std::array<std::string_view, 4> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t dollar = stored.find('$');
    if (i + 1 < fields.size()) {
      if (dollar == std::string_view::npos) return std::nullopt;
      fields[i] = stored.substr(0, dollar);
      stored.remove_prefix(dollar + 1);
    } else {
      // The last field may hold no further dollar, so five fields are refused here; "a$b$c"
      // already fails one step earlier, where the third field finds no dollar after it.
      if (dollar != std::string_view::npos) return std::nullopt;
      fields[i] = stored;
    }
  }
  return fields;
}

// kEnd means the input ended before a single byte came; kTooLong means the line was read to its
// end but is not to be used.
enum class LineResult { kLine, kEnd, kTooLong, kError };

// One line from `fd`, read byte by byte so nothing after it is taken from the input; its line end
// (LF, CR LF) removed.
LineResult ReadLine(int fd, std::string& line) {
  line.clear();
  bool any = false;
  bool tooLong = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineResult::kError;
    if (n == 0) {
      // Input that ends without a line feed still gives its last line. A bare line feed has set
      // `any`, so it comes back as an empty kLine.
      if (!any) return LineResult::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    // One byte over the limit is kept so that 1024 bytes followed by CR LF still pass once the CR
    // is gone. Past that, bytes are dropped but still read, or the rest of a long line would be
    // taken as the second entry.
    if (line.size() >= kMaxPasswordBytes + 1) {
      tooLong = true;
      continue;
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > kMaxPasswordBytes) return LineResult::kTooLong;
  return LineResult::kLine;
}

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string HashWebPassword(std::string_view password, int iterations) {
  // An empty string is the failure value throughout, so callers test for it before they save the
  // result.
  if (iterations < 1 || iterations > kMaxWebPasswordIterations) return {};
  std::array<unsigned char, kSaltBytes> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  std::array<unsigned char, kHashBytes> hash{};
  const std::string_view saltView(reinterpret_cast<const char*>(salt.data()), salt.size());
  if (!Derive(password, saltView, iterations, hash.data())) return {};
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
         Hex(hash.data(), hash.size());
}

namespace {

// Salt and hash are raw bytes here, already decoded from their hex.
struct StoredHash {
  int iterations = 0;
  std::string salt;
  std::string hash;
};

std::optional<StoredHash> ParseStored(std::string_view stored) {
  const auto fields = Fields(stored);
  if (!fields || (*fields)[0] != kScheme) return std::nullopt;
  const std::string_view count = (*fields)[1];
  // Nine digits at most (999999999) fit a 32-bit int, so the parse cannot overflow. Without a
  // leading zero each count has a single spelling.
  if (count.empty() || count.size() > 9 || count.front() == '0') return std::nullopt;
  StoredHash parsed;
  const auto result = std::from_chars(count.data(), count.data() + count.size(), parsed.iterations);
  // from_chars stops at the first character that is no digit: "600x" reads as 600 with the end not
  // reached, and is refused for that. A minus sign does parse, and the range check below catches
  // it.
  if (result.ec != std::errc() || result.ptr != count.data() + count.size()) return std::nullopt;
  if (parsed.iterations < 1 || parsed.iterations > kMaxWebPasswordIterations) return std::nullopt;
  auto salt = FromHex((*fields)[2]);
  auto hash = FromHex((*fields)[3]);
  // CheckWebPassword compares kHashBytes bytes without looking at the size again, so this test
  // keeps that read inside the string.
  if (!salt || !hash || hash->size() != kHashBytes) return std::nullopt;
  parsed.salt = std::move(*salt);
  parsed.hash = std::move(*hash);
  return parsed;
}

}  // namespace

bool IsWebPasswordHash(std::string_view stored) { return ParseStored(stored).has_value(); }

bool CheckWebPassword(std::string_view password, std::string_view stored) {
  const auto parsed = ParseStored(stored);
  // A malformed value or an excessive count ends here, before any of the slow derivation is run.
  if (!parsed) return false;
  std::array<unsigned char, kHashBytes> hash{};
  if (!Derive(password, parsed->salt, parsed->iterations, hash.data())) return false;
  return CRYPTO_memcmp(hash.data(), parsed->hash.data(), kHashBytes) == 0;
}

WebSettings ReadWebSettings(const std::filesystem::path& iniFile) {
  const settings::IniFile file(iniFile);
  WebSettings web;
  web.passwordHash = file.ReadValue("web", "password");
  web.certFile = Trim(file.ReadValue("web", "cert"));
  web.keyFile = Trim(file.ReadValue("web", "key"));
  const std::string hosts = file.ReadValue("web", "hosts");
  std::size_t start = 0;
  // The last piece sets `start` to size + 1, which ends the loop. For "a, b" (size 4) the passes
  // start at 0 and 2, give "a" and "b", and leave 5. An empty value makes one pass whose empty
  // name is skipped, as is the gap in "a,,b".
  while (start <= hosts.size()) {
    std::size_t comma = hosts.find(',', start);
    if (comma == std::string::npos) comma = hosts.size();
    std::string name = Trim(std::string_view(hosts).substr(start, comma - start));
    if (!name.empty()) web.hosts.push_back(std::move(name));
    start = comma + 1;
  }
  return web;
}

bool WriteWebPasswordHash(const std::filesystem::path& iniFile, std::string_view hash) {
  return settings::IniFile(iniFile).WriteValue("web", "password", hash);
}

// The file is written only after both entries were read, found not empty and equal, and hashed;
// each earlier failure returns 1 without touching it.
int SetWebPassword(int inputFd, std::FILE* out, const std::filesystem::path& iniFile) {
  const bool terminal = isatty(inputFd) == 1;
  std::string entries[2];
  static constexpr const char* kPrompts[2] = {"Web panel password: ", "The same password again: "};
  for (int i = 0; i < 2; ++i) {
    LineResult result;
    if (terminal) {
      // Echo goes off before the prompt shows, so nothing typed after it is echoed.
      const runtime::EchoOff quiet(inputFd);
      std::fputs(kPrompts[i], out);
      std::fflush(out);
      result = ReadLine(inputFd, entries[i]);
      std::fputs("\n", out);  // the Enter key was not echoed
    } else {
      result = ReadLine(inputFd, entries[i]);
    }
    if (result == LineResult::kTooLong) {
      std::fprintf(out, "The password is longer than %zu bytes.\n", kMaxPasswordBytes);
      return 1;
    }
    // Covers a read error as well as the end of input; the index tells whether the first or the
    // second entry is the one lacking.
    if (result != LineResult::kLine) {
      std::fputs(i == 0 ? "No password was given.\n" : "The password was given only once: it must be given twice.\n",
                 out);
      return 1;
    }
    if (entries[i].empty()) {
      std::fputs("The password is empty: the web panel needs a password that is not empty.\n", out);
      return 1;
    }
  }
  if (entries[0] != entries[1]) {
    std::fputs("The two passwords differ: nothing was changed.\n", out);
    return 1;
  }
  const std::string hash = HashWebPassword(entries[0]);
  if (hash.empty()) {
    std::fputs("No random salt could be made: nothing was changed.\n", out);
    return 1;
  }
  if (!WriteWebPasswordHash(iniFile, hash)) {
    std::fprintf(out, "%s could not be written: nothing was changed.\n", iniFile.string().c_str());
    return 1;
  }
  std::fprintf(out, "The web panel's password is saved (as a salted hash) in %s.\n", iniFile.string().c_str());
  return 0;
}

}  // namespace tallowby::panel
