// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a box index answer (already converted to GB18030). Reading both
// boxes by their "<card slot" elements must never crash or read outside the text, and neither box
// may hold more slots than the text has such elements (a damaged answer whose groups overlap may
// show one element in both).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/profile_answer.h"

namespace {

// Occurrences of a lower-case `what` in `text`, ignoring ASCII letter case as the reader does.
std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  text = lower;
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::gamedata;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const BoxIndexAnswer index = ReadBoxIndexAnswer(answer);
  const std::size_t elements = Occurrences(answer, "<card slot");
  if (index.exchangeBox.size() > elements || index.safeBox.size() > elements) __builtin_trap();
  (void)ReadBoxGroup(answer, Box::Exchange, "<card slot");
  (void)ReadBoxGroup(answer, Box::Safe);
  (void)BoxGroupText(answer, Box::Safe);
  return 0;
}
