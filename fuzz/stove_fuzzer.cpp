// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a stove answer (already converted to GB18030). Reading the stove
// list and the friend probe must never crash or read outside the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stoves/stove_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::stoves;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const StoveAnswer read = ReadStoveAnswer(answer);
  if (read.slotLines.size() > read.examinedLines) __builtin_trap();
  ReadFriendSlotFree(answer);
  return 0;
}
