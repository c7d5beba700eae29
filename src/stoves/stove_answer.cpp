// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_answer.h"

#include "gamedata/card_catalogue.h"
#include "text/text.h"

namespace tallowby::stoves {
namespace {

// The stove answer's first three lines (declaration, root, stove group) and its last two never
// hold a slot.
constexpr std::size_t kLeadingLines = 3;
constexpr std::size_t kTrailingLines = 2;
// The length of each text SlotElementOf compares with: `<card slot` is ten characters whole,
// `<stole slo` and `<steal slo` are cut there. With another length no comparison could match.
constexpr std::size_t kSlotPrefixLength = 10;

// The server's clock: the value of the first `currtime="` (any case), closed by `">`.
std::optional<std::int64_t> ServerTime(std::string_view answer) {
  constexpr std::string_view kKey = "currtime=\"";
  const int key = text::FindNoCase(answer, kKey);
  if (key == text::kNotFound) return std::nullopt;
  const int from = key + static_cast<int>(kKey.size());
  const int to = text::Find(answer, "\">", from);
  // Only a missing key or closing mark gives nothing; the text between them is converted whatever
  // it holds.
  if (to == text::kNotFound) return std::nullopt;
  return text::ToInt32(text::Between(answer, from, to));
}

// The match is exact in case and starts at the line's first character, so an indented element is
// no slot. A line shorter than the prefix is compared as it is and matches nothing.
std::optional<SlotElement> SlotElementOf(std::string_view line) {
  const std::string_view head = line.substr(0, kSlotPrefixLength);
  if (head == "<card slot") return SlotElement::kCard;
  if (head == "<stole slo") return SlotElement::kStole;
  if (head == "<steal slo") return SlotElement::kSteal;
  return std::nullopt;
}

// The text after the first `key` (any case) up to `terminator`, held as the service's 32-bit
// numbers are: anything that is not a number reads as 0.
std::int32_t SlotValue(std::string_view line, std::string_view key, std::string_view terminator = "\" ") {
  const int at = text::FindNoCase(line, key);
  if (at == text::kNotFound) return 0;
  const int from = at + static_cast<int>(key.size());
  // The default terminator needs a blank after the closing quote, so it fits an attribute that
  // another follows. In `btime="900" times="60" ` the value of btime starts seven characters after
  // the match and ends before `" `, giving 900.
  const int to = text::Find(line, terminator, from);
  if (to == text::kNotFound) return 0;
  return text::ToInt32(text::Between(line, from, to));
}

StoveSlot ReadSlotLine(std::string_view line, SlotElement element, std::size_t lineNumber) {
  StoveSlot slot;
  slot.lineNumber = lineNumber;
  slot.element = element;
  // Going through a number makes a missing or unreadable attribute "0" rather than empty text.
  slot.slotId = text::Decimal(SlotValue(line, "slotid=\""));
  slot.btime = SlotValue(line, "btime=\"");
  slot.times = SlotValue(line, "times=\"");
  // The leading blank keeps slotid= and stoveid= from matching.
  slot.cardId = SlotValue(line, " id=\"");
  slot.type = text::Decimal(SlotValue(line, "type=\""));
  if (element == SlotElement::kStole) slot.opuin = text::Decimal(SlotValue(line, "opuin=\""));
  // In a steal element opuin is the last attribute.
  if (element == SlotElement::kSteal) slot.opuin = text::Decimal(SlotValue(line, "opuin=\"", "\">"));
  return slot;
}

gamedata::StoveRowKind KindOf(SlotElement element) {
  switch (element) {
    case SlotElement::kStole:
      return gamedata::StoveRowKind::kFriendInOwnStove;
    case SlotElement::kSteal:
      return gamedata::StoveRowKind::kOwnInFriendStove;
    case SlotElement::kCard:
      break;
  }
  return gamedata::StoveRowKind::kOwn;
}

gamedata::StoveRow RowOf(const StoveSlot& slot, std::int64_t now, const gamedata::CardCatalogue& catalogue) {
  gamedata::StoveRow row;
  row.line = static_cast<std::int64_t>(slot.lineNumber);
  row.slot = text::ToInt64(slot.slotId);
  row.kind = KindOf(slot.element);
  row.cardId = slot.cardId;
  row.startTime = slot.btime;
  // A friend's card with times 3600 gets 3900 seconds here, and the seconds left and readiness
  // below both follow from that longer time.
  row.refineSeconds = slot.element == SlotElement::kStole ? slot.times + kFriendCardExtraSeconds : slot.times;
  row.type = slot.type;
  // An empty slot leaves before any clock arithmetic, so its opuin, theme, seconds left and
  // readiness keep their defaults.
  if (row.Empty()) return row;
  row.opuin = slot.element == SlotElement::kCard ? std::string(kOwnCardOpuin) : slot.opuin;
  row.themeId = text::ToInt64(catalogue.Card(slot.cardId).themeId);
  const std::int64_t elapsed = now - slot.btime;
  row.secondsLeft = row.refineSeconds - elapsed;
  // Strictly later than the duration: with 900 seconds to refine, 600 elapsed leaves 300, 900
  // elapsed leaves 0 and is not yet ready, and 901 is ready with -1 left.
  row.ready = elapsed > row.refineSeconds;
  return row;
}

}  // namespace

StoveAnswer ReadStoveAnswer(std::string_view answer) {
  StoveAnswer read;
  read.serverTime = ServerTime(answer);
  if (!read.serverTime) return read;
  const std::vector<std::string> lines = text::Split(answer, "\n");
  // The sizes are unsigned, so without this test an answer of four lines would make the
  // subtraction below wrap to a huge count.
  if (lines.size() <= kLeadingLines + kTrailingLines) return read;
  read.examinedLines = lines.size() - kLeadingLines - kTrailingLines;
  // Counts from 1, as lineNumber does. With eight lines three are examined: i = 1 reads lines[3],
  // i = 3 reads lines[5], and the last two are left out.
  for (std::size_t i = 1; i <= read.examinedLines; ++i) {
    const std::string& line = lines[i + kLeadingLines - 1];
    // Other lines are skipped but still counted, so line numbers may have gaps; ShowStoveList
    // relies on them to match rows to lines.
    if (const auto element = SlotElementOf(line)) read.slotLines.push_back(ReadSlotLine(line, *element, i));
  }
  return read;
}

gamedata::StovesState StovesFrom(const StoveAnswer& answer, const gamedata::CardCatalogue& catalogue) {
  gamedata::StovesState stoves;
  if (!answer.serverTime) return stoves;
  stoves.serverTime = answer.serverTime;
  stoves.rows.reserve(answer.slotLines.size());
  // One clock value serves every row, so their remaining times agree with each other.
  for (const StoveSlot& slot : answer.slotLines) stoves.rows.push_back(RowOf(slot, *answer.serverTime, catalogue));
  return stoves;
}

gamedata::StovesState ReadStoves(std::string_view answer, const gamedata::CardCatalogue& catalogue) {
  return StovesFrom(ReadStoveAnswer(answer), catalogue);
}

// RefreshStoveStatus returns on an empty answer before it asks this, so a network fault does not
// count as an expired login.
bool HasStoveRoot(std::string_view answer) { return text::Find(answer, "<QQHOME") != text::kNotFound; }

bool ReadFriendSlotFree(std::string_view answer) { return text::Find(answer, "<stole slotid=\"5") == text::kNotFound; }

}  // namespace tallowby::stoves
