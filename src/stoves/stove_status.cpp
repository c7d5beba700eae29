#include "stoves/stove_status.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "text/duration.h"
#include "transport/game_request.h"
#include "runtime/pending_events.h"

namespace tallowby::stoves {
namespace {

using text::Gb;

// The stove answer's first three lines (declaration, root, stove group) and its last two never
// hold a slot.
constexpr std::size_t kLeadingLines = 3;
constexpr std::size_t kTrailingLines = 2;
constexpr std::size_t kSlotPrefixLength = 10;

// Friends' cards finish refining in an own stove this much later than their nominal time.
constexpr std::int64_t kFriendCardExtraSeconds = 300;

constexpr int kTimerIntervalMs = 1000;

enum class SlotElement { kCard, kStole, kSteal };

struct SlotLine {
  SlotElement element = SlotElement::kCard;
  std::string slotId;
  std::int64_t btime = 0;
  std::int64_t times = 0;
  std::int32_t cardId = 0;
  std::string type;
  std::string opuin;
};

std::string ShowBody(std::string_view qq) { return "opuin=" + transport::FormEncode(qq) + "&code=&r=&ver=1"; }

// The server's clock: the value of the first `currtime="` (any case), closed by `">`.
std::optional<std::int64_t> ServerTime(std::string_view answer) {
  constexpr std::string_view kKey = "currtime=\"";
  const int key = text::FindNoCase(answer, kKey);
  if (key == text::kNotFound) return std::nullopt;
  const int from = key + static_cast<int>(kKey.size());
  const int to = text::Find(answer, "\">", from);
  if (to == text::kNotFound) return std::nullopt;
  return text::ToInt32(text::Between(answer, from, to));
}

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
  const int to = text::Find(line, terminator, from);
  if (to == text::kNotFound) return 0;
  return text::ToInt32(text::Between(line, from, to));
}

SlotLine ReadSlotLine(std::string_view line, SlotElement element) {
  SlotLine slot;
  slot.element = element;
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

std::string NameMarker(SlotElement element) {
  switch (element) {
    case SlotElement::kStole:
      return Gb("(友)");
    case SlotElement::kSteal:
      return Gb("(偷)");
    case SlotElement::kCard:
      break;
  }
  return {};
}

const char* KindCode(SlotElement element) {
  switch (element) {
    case SlotElement::kStole:
      return StoveRowKind::kFriendInOwnStove;
    case SlotElement::kSteal:
      return StoveRowKind::kOwnInFriendStove;
    case SlotElement::kCard:
      break;
  }
  return StoveRowKind::kOwn;
}

void FillEmptySlot(ui::ListView& list, int row) {
  list.SetCell(row, kCardName, Gb("空"));
  list.SetCell(row, kThemeName, {});
  list.SetCell(row, kType, "0");
}

// Ready (E > T), counting (E < 0 or 0 < E < T), or left for the stove timer's next tick to fill
// (E == 0 or E == T).
void FillRemaining(ui::ListView& list, int row, std::int64_t elapsed, std::int64_t duration) {
  if (elapsed > duration) {
    list.SetCell(row, kRemaining, Gb("请取卡"));
  } else if (elapsed < 0 || (elapsed > 0 && elapsed < duration)) {
    list.SetCell(row, kRemaining, text::FormatDuration(duration - elapsed, false));
  }
}

void FillRefiningSlot(ui::ListView& list, int row, const SlotLine& slot, std::int64_t now,
                      const gamedata::CardCatalogue& catalogue) {
  const std::int64_t duration =
      slot.element == SlotElement::kStole ? slot.times + kFriendCardExtraSeconds : slot.times;
  const std::int64_t elapsed = now - slot.btime;
  const gamedata::CardInfo& card = catalogue.Card(slot.cardId);

  list.SetCell(row, kCardName, card.name + NameMarker(slot.element));
  list.SetCell(row, kThemeId, card.themeId);
  list.SetCell(row, kThemeName, catalogue.ThemeNameOf(card));
  FillRemaining(list, row, elapsed, duration);
  list.SetCell(row, kCardId, text::Decimal(slot.cardId));
  list.SetCell(row, kTime, text::Decimal(duration - elapsed));
  list.SetCell(row, kType, slot.type);
  list.SetCell(row, kOpuin, slot.element == SlotElement::kCard ? std::string("0") : slot.opuin);
  list.SetCell(row, kQuka, {});
  list.SetCell(row, kKind, KindCode(slot.element));
}

void AppendSlotRow(ui::ListView& list, std::size_t loopNumber, const SlotLine& slot, std::int64_t now,
                   const gamedata::CardCatalogue& catalogue) {
  const int row = list.AppendRow(text::Decimal(static_cast<std::int64_t>(loopNumber)));
  list.SetCell(row, kSlot, slot.slotId);
  if (slot.cardId == 0) {
    FillEmptySlot(list, row);
  } else {
    FillRefiningSlot(list, row, slot, now, catalogue);
  }
}

void FillStoveList(ui::ListView& list, std::string_view answer, std::int64_t now,
                   const gamedata::CardCatalogue& catalogue) {
  const std::vector<std::string> lines = text::Split(answer, "\n");
  if (lines.size() <= kLeadingLines + kTrailingLines) return;
  const std::size_t examined = lines.size() - kLeadingLines - kTrailingLines;
  for (std::size_t i = 1; i <= examined; ++i) {
    runtime::ProcessPendingEvents();
    const std::string& line = lines[i + kLeadingLines - 1];
    if (const auto element = SlotElementOf(line)) {
      AppendSlotRow(list, i, ReadSlotLine(line, *element), now, catalogue);
    }
  }
}

}  // namespace

CurrentStoveRow CurrentStoveRowFrom(const ui::ListView& list, int row) {
  return {list.Cell(row, kSlot),      list.Cell(row, kOpuin),  list.Cell(row, kKind),
          list.Cell(row, kRemaining), list.Cell(row, kCardId), text::Decimal(row)};
}

void RefreshStoveStatus(ui::MainWindow& window, const gamedata::GameState& state,
                        const gamedata::CardCatalogue& catalogue) {
  const std::string answer = transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(state.session.qq));
  const std::optional<std::int64_t> now = ServerTime(answer);
  window.stoveList.DeleteAllRows();
  if (now) FillStoveList(window.stoveList, answer, *now, catalogue);
  window.stoveTimer.SetInterval(kTimerIntervalMs);
}

std::string ProbeFriendStove(std::string_view friendQq) {
  runtime::ProcessPendingEvents();
  const std::string answer = transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(friendQq));
  return text::Find(answer, "<stole slotid=\"5") == text::kNotFound ? "1" : "0";
}

}  // namespace tallowby::stoves
