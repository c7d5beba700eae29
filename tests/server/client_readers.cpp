// SPDX-License-Identifier: GPL-3.0-or-later
#include "client_readers.h"

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server::testing {

using text::Between;
using text::Find;
using text::FindNoCase;

// Reads values back out of the service's answers by searching for fixed markers and taking the
// bytes between them, without parsing XML or JSON. The results therefore depend on attribute
// order, closing quotes and fixed offsets in the text. The box, stove and market readers walk from
// one entry to the next and leave the cutting of single values to small helpers, while the other
// readers take one value or test for one marker.
std::string AttributeValue(std::string_view text, std::string_view name, int start, bool ignoreCase) {
  const std::string marker = std::string(name) + "=";
  const int p = ignoreCase ? FindNoCase(text, marker, start) : Find(text, marker, start);
  if (p == -1) return {};
  // A value ends at a quote followed by a space, so an attribute at the very end of a tag does not
  // fit. For lv="3" the value starts 4 bytes after p: 3 for the marker and 1 for the opening
  // quote.
  const int e = Find(text, "\" ", p);
  return Between(text, p + static_cast<int>(marker.size()) + 1, e);
}

std::vector<BoxSlot> ReadBoxGroup(std::string_view gb, int location) {
  const std::string marker = "<cardGroup location=\"" + std::to_string(location) + "\"";
  const int g = Find(gb, marker);
  const int c = Find(gb, "</cardGroup>", g);
  if (g == -1 || c == -1) return {};
  // The skip gets past the group's own tag, which would otherwise match the search for a card
  // below.
  const std::string group = Between(gb, g + (location == 0 ? 55 : 44), c);
  std::vector<BoxSlot> slots;
  int q = FindNoCase(group, "<card");
  while (q != -1) {
    // One byte past the match, so that the next search moves on; from q it would find the same
    // card again.
    const int s = q + 1;
    slots.push_back({text::ToInt32(AttributeValue(group, "slot", s, true)),
                     text::ToInt32(AttributeValue(group, "id", s, true))});
    q = FindNoCase(group, "<card", s);
  }
  return slots;
}

std::string ReadExch(std::string_view gb) {
  const int p = Find(gb, "exch");
  const int c = Find(gb, "\">", p);
  return Between(gb, p + 6, c);
}

std::string DecodeNick(std::string_view value) {
  const std::string plain = text::ReplaceAll(value, ";", "");
  std::string out;
  // For &#x4E2D;&#x6587;ab the pieces are an empty one, 4E2D and 6587ab: four hex digits for one
  // UTF-16 unit, then plain text, here ab.
  const auto pieces = text::Split(plain, "&#x");
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    const std::string quad = piece.substr(0, 4);
    char16_t unit = static_cast<char16_t>(std::stoi(quad, nullptr, 16));
    out += text::Gb18030ToUtf8(text::Utf16ToGbk(std::u16string(1, unit)));
    if (piece.size() > 4) out += piece.substr(4);
  }
  // A value without references decodes to nothing and is returned as it came.
  return out.empty() ? std::string(value) : out;
}

std::int64_t ReadCurrtime(std::string_view gb) {
  const int p = FindNoCase(gb, "currtime=\"");
  if (p == -1) return 0;
  // The end is a quote followed by the closing bracket, so currtime must be the last attribute of
  // its tag.
  const int e = Find(gb, "\">", p);
  return text::ToInt64(Between(gb, p + 10, e));
}

namespace {

std::string LineValue(std::string_view line, std::string_view key, std::string_view end) {
  const int p = FindNoCase(line, key);
  if (p == -1) return {};
  const int start = p + static_cast<int>(key.size());
  return Between(line, start, Find(line, end, start));
}

}  // namespace

std::vector<StoveRow> ReadStoveRows(std::string_view gb) {
  const auto lines = text::Split(gb, "\n");
  std::vector<StoveRow> rows;
  const int n = static_cast<int>(lines.size());
  // The index below runs from 3 to n - 3, passing over the first three pieces and the last two.
  // With 9 pieces it visits 3 to 6; with 5 or fewer the loop does not run.
  for (int i = 1; i <= n - 5; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i + 3 - 1)];
    const std::string head = line.substr(0, 10);
    StoveRow row;
    if (head == "<card slot") {
      row.element = "card";
    } else if (head == "<stole slo") {
      row.element = "stole";
    } else if (head == "<steal slo") {
      row.element = "steal";
    } else {
      continue;
    }
    row.slotid = text::ToInt32(LineValue(line, "slotid=\"", "\" "));
    row.btime = text::ToInt32(LineValue(line, "btime=\"", "\" "));
    row.times = text::ToInt32(LineValue(line, "times=\"", "\" "));
    // The leading space keeps this from matching the end of slotid.
    row.id = text::ToInt32(LineValue(line, " id=\"", "\" "));
    row.type = text::ToInt32(LineValue(line, "type=\"", "\" "));
    if (row.element == "stole") row.opuin = text::ToInt32(LineValue(line, "opuin=\"", "\" "));
    // On this kind of line opuin comes last, so its value ends at the closing bracket and not at a
    // space.
    if (row.element == "steal") row.opuin = text::ToInt32(LineValue(line, "opuin=\"", "\">"));
    rows.push_back(row);
  }
  return rows;
}

std::string ProbeFriendStove(std::string_view gb) {
  return Find(gb, "<stole slotid=\"5") == -1 ? "1" : "0";
}

namespace {

std::string IdAfter(std::string_view t, int p) {
  const int q = FindNoCase(t, "\"id\"", p + 1);
  const int c = Find(t, ",", q);
  // Five bytes cover the quoted key and its colon.
  return q == -1 ? std::string() : Between(t, q + 5, c);
}

}  // namespace

MarketRead ReadMarket(std::string_view t) {
  MarketRead read;
  int p = FindNoCase(t, "data");
  while (p != -1) {
    const std::string id = IdAfter(t, p);
    // The limit of 20 stops the walk at the end of the first list; the next brace would lead on
    // into the second.
    if (read.current.size() >= 20 || text::StartsWith(id, "KET")) break;
    read.current.push_back(text::ToInt32(id));
    p = FindNoCase(t, "}", p + 1);
  }
  p = FindNoCase(t, "],[");
  while (p != -1) {
    read.next.push_back(text::ToInt32(IdAfter(t, p)));
    // The last card must have no comma after its brace, which ends the loop: 20 cards are the
    // first one plus 19 separators.
    p = FindNoCase(t, "},", p + 1);
  }
  const int q = Find(t, "\"time\":");
  const int c = Find(t, ",", q);
  read.countdown = text::ToInt64(Between(t, q + 7, c));
  return read;
}

int ReadDrawnCard(std::string_view raw) {
  const int p = FindNoCase(raw, "<card id=\"");
  const int q = Find(raw, "\" slot=", p);
  // The marker is 10 bytes long, and slot must come right after the id for the number to end
  // there.
  return text::ToInt32(Between(raw, p + 10, q));
}

}  // namespace tallowby::server::testing
