// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/boxes_answers.h"

#include "gamedata/action_answer.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::boxes {
namespace {

// Classifies answer texts by byte length and by marker strings, keeping no state between calls.
// The order of the tests matters: a sale is tested for payment before the not-found message, and a
// draw for length before its content. Positions from the text helpers are 1-based, and the offsets
// below count on that.
constexpr std::size_t kMoveRefusedLength = 155;
constexpr std::size_t kDrawRefusedLength = 160;  // this long or longer
constexpr char kDrawnCardStart[] = "<card id=\"";
constexpr char kDrawnCardEnd[] = "\" slot=";
constexpr int kDrawButtonPrefixBytes = 8;

}  // namespace

// Only exactly 155 bytes count; 154 or 156 do not. Converting the answer to another encoding first
// could change the verdict.
bool IsMoveRefused(std::string_view answer) { return answer.size() == kMoveRefusedLength; }

SaleAnswer ReadSaleAnswer(std::string_view answer) {
  const gamedata::ActionAnswer action = gamedata::ReadActionAnswer(answer);
  const bool paid = action.Done() && text::Find(answer, "money") != text::kNotFound;
  // The service's error text ("服务器忙") holds "message" too; only its not-found message means
  // that there was nothing to sell.
  const bool notFound = !paid && text::Find(answer, "message") != text::kNotFound &&
                        text::Find(action.message, text::Gb("找不到相应的记录")) != text::kNotFound;
  return {notFound, paid};
}

DrawAnswer ReadDrawAnswer(std::string_view answer) {
  // The length goes first because it alone marks a refusal: 160 bytes is refused unread, 159 is
  // read on.
  if (answer.size() >= kDrawRefusedLength) return {DrawAnswer::Outcome::kRefused, 0};
  if (!gamedata::ReadActionAnswer(answer).Done()) return {DrawAnswer::Outcome::kFailed, 0};
  const int start = text::FindNoCase(answer, kDrawnCardStart);
  if (start == text::kNotFound) return {DrawAnswer::Outcome::kNoCard, 0};
  const int end = text::Find(answer, kDrawnCardEnd, start);
  if (end == text::kNotFound) return {DrawAnswer::Outcome::kNoCard, 0};
  // sizeof counts the terminating null, hence the -1. With the element at position 1, the id
  // starts at 11; for id 123 the end marker is at 14, leaving "123".
  const int idStart = start + static_cast<int>(sizeof kDrawnCardStart - 1);
  return {DrawAnswer::Outcome::kDrawn, text::ToInt64(text::Between(answer, idStart, end))};
}

std::int64_t RemainingDraws(std::string_view drawButtonCaption) {
  return text::ToInt64(text::From(drawButtonCaption, kDrawButtonPrefixBytes + 1));
}

}  // namespace tallowby::boxes
