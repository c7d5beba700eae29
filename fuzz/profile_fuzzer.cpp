// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a profile answer (already converted to GB18030). Reading the
// profile, both boxes, the box index and the nick must never crash or read outside the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profile/profile_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::gamedata;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  (void)ReadProfileAnswer(answer);
  (void)ReadBoxIndexAnswer(answer);
  DecodeHexEntities(answer);
  HexQuadsToText(answer);
  return 0;
}
