#include "server/request_head.h"

namespace tallowby::server {

RequestHeadScanner::State RequestHeadScanner::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (state_ != State::kIncomplete) break;
    ++bytes_;
    if (lineLength_ == 0) lineStartsWithCr_ = c == '\r';
    ++lineLength_;
    if (c == '\n') {
      const bool blank = lines_ > 0 && lineLength_ == 2 && lineStartsWithCr_;
      ++lines_;
      lineLength_ = 0;
      if (blank) {
        state_ = State::kComplete;
        break;
      }
      if (lines_ - 1 > limits_.maxHeaderLines) state_ = State::kTooLarge;
    }
    if (state_ == State::kIncomplete && bytes_ >= limits_.maxBytes) state_ = State::kTooLarge;
  }
  return state_;
}

}  // namespace tallowby::server
