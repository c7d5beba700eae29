// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the answers of the box operations: moving a card between the boxes, selling one, and
// drawing one. No I/O and no window events, so the readers are tested on fixture answers and fuzzed.

#include <cstdint>
#include <string_view>

namespace tallowby::boxes {

// The service tells a refused move apart only by the answer's length; any other answer (an empty
// one included) means the boxes changed or may have.
[[nodiscard]] bool IsMoveRefused(std::string_view answer);

// What a sale answer says. Neither (the service's own error, an error page, no answer, a cut-off
// one): the sale failed for a reason the answer's excerpt tells.
struct SaleAnswer {
  bool notFound = false;  // the service's message says it found no such card: nothing was sold
  bool paid = false;      // holds "money" in an answer that says the sale was done
  bool operator==(const SaleAnswer&) const = default;
};
// `answer` is GB18030 text.
[[nodiscard]] SaleAnswer ReadSaleAnswer(std::string_view answer);

// What a draw answer says. A refusal is told by the answer's length alone; a shorter answer that
// says the draw was done names the drawn card in an element beginning `<card id="` with the id
// followed by `" slot=`.
struct DrawAnswer {
  enum class Outcome {
    kRefused,  // the service gave no card (no room, no draws left, ...)
    kDrawn,    // `cardId` was drawn
    kNoCard,   // the service says it drew a card but does not name it
    kFailed,   // a short answer that does not say the draw was done: no answer, an error, cut off
  };
  Outcome outcome = Outcome::kNoCard;
  std::int64_t cardId = 0;
  bool operator==(const DrawAnswer&) const = default;
};
[[nodiscard]] DrawAnswer ReadDrawAnswer(std::string_view answer);

// The draws left as the caption of 抽卡次数按钮 shows them: the number after its 8-byte prefix
// "抽卡数：" (0 when the rest is no number).
[[nodiscard]] std::int64_t RemainingDraws(std::string_view drawButtonCaption);

}  // namespace tallowby::boxes
