// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stove answers as the service writes them, for the reader and the stove list tests.

#include <cstdint>
#include <string>
#include <vector>

namespace tallowby::stoves::testing {

inline constexpr std::int64_t kNow = 1700000000;

// Stove answers shaped as the service writes them: three heading lines, one element per line, two
// closing lines, LF between lines and none after the last.
inline std::string Answer(const std::vector<std::string>& slotLines, const std::string& root = R"(currtime="1700000000")") {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QQHOME code=\"0\" uin=\"10001\" " + root +
                    ">\n<stoves count=\"" + std::to_string(slotLines.size()) + "\">\n";
  for (const auto& line : slotLines) out += line + "\n";
  return out + "</stoves>\n</QQHOME>";
}

inline std::string Own(int slot, std::int64_t btime, int times, int id, int type = 1) {
  return "<card slotid=\"" + std::to_string(slot) + "\" stoveid=\"" + std::to_string(slot) + "\" btime=\"" +
         std::to_string(btime) + "\" times=\"" + std::to_string(times) + "\" id=\"" + std::to_string(id) +
         "\" type=\"" + std::to_string(type) + "\" flag=\"0\"></card>";
}

inline std::string Empty(int slot) { return Own(slot, 0, 0, 0, 0); }

inline std::string Stole(std::int64_t btime, int times, int id, const std::string& opuin = "20002") {
  return "<stole slotid=\"5\" stoveid=\"5\" btime=\"" + std::to_string(btime) + "\" times=\"" +
         std::to_string(times) + "\" id=\"" + std::to_string(id) + "\" type=\"1\" opuin=\"" + opuin +
         "\" flag=\"0\"></stole>";
}

inline std::string Steal(std::int64_t btime, int times, int id, const std::string& opuin = "30003") {
  return "<steal slotid=\"5\" stoveid=\"5\" btime=\"" + std::to_string(btime) + "\" times=\"" +
         std::to_string(times) + "\" id=\"" + std::to_string(id) + "\" type=\"1\" flag=\"0\" opuin=\"" + opuin +
         "\"></steal>";
}

}  // namespace tallowby::stoves::testing
