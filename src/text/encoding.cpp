#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace tallowby::text {
namespace {

// One iconv pass that never gives up: an invalid or incomplete input sequence skips
// `badInputStep` bytes, and a character the target cannot hold skips its input; each skip appends
// `replacement`. iconv handles are cheap enough to open per call, and per-call handles keep the
// conversions safe to use from the game service's worker threads.
std::string Convert(const char* to, const char* from, const char* input, std::size_t inputSize,
                    std::size_t badInputStep, std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.reserve(inputSize + inputSize / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputSize;
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end): replace and go on.
    const std::size_t step = std::min(badInputStep, inLeft);
    in += step;
    inLeft -= step;
    out.append(replacement);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

// Little-endian UTF-16 bytes from iconv, as code units.
std::u16string ToUtf16(const char* from, std::string_view input) {
  const std::string bytes = Convert("UTF-16LE", from, input.data(), input.size(), 1, "\xFD\xFF");
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

}  // namespace

std::string Utf8ToGb18030(std::string_view utf8) {
  return Convert("GB18030", "UTF-8", utf8.data(), utf8.size(), 1, "?");
}

std::string Gb18030ToUtf8(std::string_view gb) {
  return Convert("UTF-8", "GB18030", gb.data(), gb.size(), 1, "\xEF\xBF\xBD");
}

std::u16string Gb18030ToUtf16(std::string_view gb) { return ToUtf16("GB18030", gb); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16("UTF-8", utf8); }

std::string Utf16ToGbk(std::u16string_view utf16) {
  // Native byte order, one code unit (2 bytes) skipped per bad unit.
  return Convert("GBK", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2, 2, "?");
}

}  // namespace tallowby::text
