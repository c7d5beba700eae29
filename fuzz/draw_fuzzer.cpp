// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the answer of a draw, a sale or a move between the boxes, and as
// the draw button's caption. Reading must never crash; a drawn card is only named by a short answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "boxes/boxes_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tallowby::boxes::DrawAnswer;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const DrawAnswer draw = tallowby::boxes::ReadDrawAnswer(answer);
  if (draw.outcome == DrawAnswer::Outcome::kDrawn && size >= 160) std::abort();
  if (draw.outcome != DrawAnswer::Outcome::kDrawn && draw.cardId != 0) std::abort();
  (void)tallowby::boxes::ReadSaleAnswer(answer);
  (void)tallowby::boxes::IsMoveRefused(answer);
  (void)tallowby::boxes::RemainingDraws(answer);
  return 0;
}
