// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the market answer (already converted to GB18030). Reading must
// never crash, the current market never holds more than 20 cards, nor the next more than its limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "market/market_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const auto read = tallowby::market::ReadMarketAnswer(answer);
  if (read.current.size() > 20) std::abort();
  if (read.next.size() > static_cast<std::size_t>(tallowby::market::kNextMarketRows)) std::abort();
  return 0;
}
