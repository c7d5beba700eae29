// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_status.h"

#include <cstdint>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/pending_events.h"
#include "text/duration.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/fill_ticket.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;
using ui::StoveColumn;

// Friends' cards finish refining in an own stove this much later than their nominal time.
constexpr std::int64_t kFriendCardExtraSeconds = 300;

constexpr int kTimerIntervalMs = 1000;

std::string ShowBody(std::string_view qq) { return "opuin=" + transport::FormEncode(qq) + "&code=&r=&ver=1"; }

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
  list.SetCell(row, StoveColumn::kCardName, Gb("空"));
  list.SetCell(row, StoveColumn::kThemeName, {});
  list.SetCell(row, StoveColumn::kType, "0");
}

// Ready (E > T), counting (E < 0 or 0 < E < T), or left for the stove timer's next tick to fill
// (E == 0 or E == T).
void FillRemaining(ui::ListView& list, int row, std::int64_t elapsed, std::int64_t duration) {
  if (elapsed > duration) {
    list.SetCell(row, StoveColumn::kRemaining, Gb("请取卡"));
  } else if (elapsed < 0 || (elapsed > 0 && elapsed < duration)) {
    list.SetCell(row, StoveColumn::kRemaining, text::FormatDuration(duration - elapsed, false));
  }
}

void FillRefiningSlot(ui::ListView& list, int row, const StoveSlot& slot, std::int64_t now,
                      const gamedata::CardCatalogue& catalogue) {
  const std::int64_t duration =
      slot.element == SlotElement::kStole ? slot.times + kFriendCardExtraSeconds : slot.times;
  const std::int64_t elapsed = now - slot.btime;
  const gamedata::CardInfo& card = catalogue.Card(slot.cardId);

  list.SetCell(row, StoveColumn::kCardName, card.name + NameMarker(slot.element));
  list.SetCell(row, StoveColumn::kThemeId, card.themeId);
  list.SetCell(row, StoveColumn::kThemeName, catalogue.ThemeNameOf(card));
  FillRemaining(list, row, elapsed, duration);
  list.SetCell(row, StoveColumn::kCardId, text::Decimal(slot.cardId));
  list.SetCell(row, StoveColumn::kTime, text::Decimal(duration - elapsed));
  list.SetCell(row, StoveColumn::kType, slot.type);
  list.SetCell(row, StoveColumn::kOpuin, slot.element == SlotElement::kCard ? std::string("0") : slot.opuin);
  list.SetCell(row, StoveColumn::kQuka, {});
  list.SetCell(row, StoveColumn::kKind, KindCode(slot.element));
}

void AppendSlotRow(ui::ListView& list, const StoveSlot& slot, std::int64_t now,
                   const gamedata::CardCatalogue& catalogue) {
  const int row = list.AppendRow(text::Decimal(static_cast<std::int64_t>(slot.lineNumber)));
  list.SetCell(row, StoveColumn::kSlot, slot.slotId);
  if (slot.cardId == 0) {
    FillEmptySlot(list, row);
  } else {
    FillRefiningSlot(list, row, slot, now, catalogue);
  }
}

}  // namespace

CurrentStoveRow CurrentStoveRowFrom(const ui::ListView& list, int row) {
  return {list.Cell(row, StoveColumn::kSlot),      list.Cell(row, StoveColumn::kOpuin),
          list.Cell(row, StoveColumn::kKind),      list.Cell(row, StoveColumn::kRemaining),
          list.Cell(row, StoveColumn::kCardId),    text::Decimal(row)};
}

void ShowStoveList(ui::ListView& list, const StoveAnswer& answer, const gamedata::CardCatalogue& catalogue) {
  if (!answer.serverTime) return;
  const ui::FillTicket ticket(&list);
  auto next = answer.slotLines.begin();
  for (std::size_t line = 1; line <= answer.examinedLines; ++line) {
    runtime::ProcessPendingEvents();
    // A refresh run in those events has emptied the list and shown a newer answer in full.
    if (ticket.Superseded()) return;
    if (next != answer.slotLines.end() && next->lineNumber == line) AppendSlotRow(list, *next++, *answer.serverTime, catalogue);
  }
}

void RefreshStoveStatus(ui::StovePage& stove, gamedata::GameContext& context) {
  const std::string answer =
      transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(context.state.session.qq));
  const StoveAnswer read = ReadStoveAnswer(answer);
  // An empty answer is a network fault; an answer without the root says the session is gone.
  if (!answer.empty()) context.notices.Set(gamedata::NoticeCause::kLoginExpired, !HasStoveRoot(answer));
  stove.stoveList.DeleteAllRows();
  ShowStoveList(stove.stoveList, read, context.catalogue);
  stove.stoveTimer.SetInterval(kTimerIntervalMs);
}

std::string ProbeFriendStove(std::string_view friendQq) {
  runtime::ProcessPendingEvents();
  const std::string answer = transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(friendQq));
  return ReadFriendSlotFree(answer) ? "1" : "0";
}

}  // namespace tallowby::stoves
