#pragma once
// Reading the answers of the box operations: moving a card between the boxes, selling one, and
// drawing one. No I/O and no window events, so the readers are tested on fixture answers and fuzzed.

#include <cstdint>
#include <string_view>

namespace tallowby::boxes {

// The service tells a refused move apart only by the answer's length; any other answer (an empty
// one included) means the boxes changed or may have.
bool IsMoveRefused(std::string_view answer);

// A sale answer is read by two independent word tests.
struct SaleAnswer {
  bool notFound = false;  // holds "message": nothing was sold
  bool paid = false;      // holds "money": the card was sold
  bool operator==(const SaleAnswer&) const = default;
};
SaleAnswer ReadSaleAnswer(std::string_view answer);

// What a draw answer says. A refusal is told by the answer's length alone; a shorter answer
// names the drawn card in an element beginning `<card id="` with the id followed by `" slot=`.
struct DrawAnswer {
  enum class Outcome {
    kRefused,  // the service gave no card (no room, no draws left, ...)
    kDrawn,    // `cardId` was drawn
    kNoCard,   // a short answer without the card element: no answer at all, or an unexpected one
  };
  Outcome outcome = Outcome::kNoCard;
  std::int64_t cardId = 0;
  bool operator==(const DrawAnswer&) const = default;
};
DrawAnswer ReadDrawAnswer(std::string_view answer);

// The draws left as the caption of 抽卡次数按钮 shows them: the number after its 8-byte prefix
// "抽卡数：" (0 when the rest is no number).
std::int64_t RemainingDraws(std::string_view drawButtonCaption);

}  // namespace tallowby::boxes
