// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a nick or any other text carrying hex character references
// ("&#x4E2D;") or bare hex quads. Decoding must never crash or read outside the text, and a text
// that holds no "&#x" once its ";" are dropped must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/answer_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::gamedata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeHexEntities(text);
  std::string stripped(text);
  std::erase(stripped, ';');
  if (stripped.find("&#x") == std::string::npos && decoded != text) __builtin_trap();
  HexQuadsToText(text);
  AttributeValue(text, "nick", 1);
  AttributeValue(text, "NICK", static_cast<int>(size % 7), true);
  return 0;
}
