// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the answer of an action (a refine, a steal, a collect, a purchase,
// a sale, a move, a draw). Reading must never crash; an answer that says the action was done holds
// the whole root, and the excerpt for a failure line stays within its bound and on one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gamedata/action_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tallowby::gamedata::ActionAnswer;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const ActionAnswer read = tallowby::gamedata::ReadActionAnswer(answer);
  if (read.Done() && answer.find("<QQHOME") == std::string_view::npos) std::abort();
  const std::string said = tallowby::gamedata::WhatCameBack(answer);
  // The prefix, the excerpt and the mark of a cut are all there may be.
  if (said.size() > tallowby::gamedata::kExcerptBytes + 64) std::abort();
  for (const char c : said) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  return 0;
}
