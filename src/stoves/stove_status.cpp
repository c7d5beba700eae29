// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/stove_status.h"

#include <cstdint>
#include <utility>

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

constexpr int kTimerIntervalMs = 1000;

std::string ShowBody(std::string_view qq) { return "opuin=" + transport::FormEncode(qq) + "&code=&r=&ver=1"; }

std::string NameMarker(gamedata::StoveRowKind kind) {
  switch (kind) {
    case gamedata::StoveRowKind::kFriendInOwnStove:
      return Gb("(友)");
    case gamedata::StoveRowKind::kOwnInFriendStove:
      return Gb("(偷)");
    case gamedata::StoveRowKind::kOwn:
      break;
  }
  return {};
}

const char* KindCode(gamedata::StoveRowKind kind) {
  switch (kind) {
    case gamedata::StoveRowKind::kFriendInOwnStove:
      return StoveKindCode::kFriendInOwnStove;
    case gamedata::StoveRowKind::kOwnInFriendStove:
      return StoveKindCode::kOwnInFriendStove;
    case gamedata::StoveRowKind::kOwn:
      break;
  }
  return StoveKindCode::kOwn;
}

void FillEmptySlot(ui::ListView& list, int row) {
  list.SetCell(row, StoveColumn::kCardName, Gb("空"));
  list.SetCell(row, StoveColumn::kThemeName, {});
  list.SetCell(row, StoveColumn::kType, "0");
}

// Ready (E > T), counting (E < 0 or 0 < E < T), or left for the stove timer's next tick to fill
// (E == 0 or E == T), with E the seconds since the refine started and T its whole duration.
void FillRemaining(ui::ListView& list, int row, const gamedata::StoveRow& stove) {
  const std::int64_t left = stove.secondsLeft.value_or(0);
  const std::int64_t elapsed = stove.refineSeconds - left;
  if (stove.ready) {
    list.SetCell(row, StoveColumn::kRemaining, Gb("请取卡"));
  } else if (elapsed < 0 || (elapsed > 0 && elapsed < stove.refineSeconds)) {
    list.SetCell(row, StoveColumn::kRemaining, text::FormatDuration(left, false));
  }
}

void FillRefiningSlot(ui::ListView& list, int row, const gamedata::StoveRow& stove,
                      const gamedata::CardCatalogue& catalogue) {
  const gamedata::CardInfo& card = catalogue.Card(stove.cardId);
  list.SetCell(row, StoveColumn::kCardName, card.name + NameMarker(stove.kind));
  // The catalogue's own text: a theme id it does not write in decimal is shown as written.
  list.SetCell(row, StoveColumn::kThemeId, card.themeId);
  list.SetCell(row, StoveColumn::kThemeName, catalogue.ThemeNameOf(card));
  FillRemaining(list, row, stove);
  list.SetCell(row, StoveColumn::kCardId, text::Decimal(stove.cardId));
  list.SetCell(row, StoveColumn::kTime, text::Decimal(stove.secondsLeft.value_or(0)));
  list.SetCell(row, StoveColumn::kType, stove.type);
  list.SetCell(row, StoveColumn::kOpuin, stove.opuin);
  list.SetCell(row, StoveColumn::kQuka, stove.collectRefused ? "1" : "");
  list.SetCell(row, StoveColumn::kKind, KindCode(stove.kind));
}

// Appends `stove` to the list and to `shown` at the same index. Should anything else have changed
// the list's rows, the typed rows are cut or padded to it first: a typed row always stands for
// the list row of its index, and a row nothing typed is known of reads as an empty slot.
void AppendSlotRow(ui::ListView& list, gamedata::StovesState& shown, const gamedata::StoveRow& stove,
                   const gamedata::CardCatalogue& catalogue) {
  const int row = list.AppendRow(text::Decimal(stove.line));
  shown.rows.resize(static_cast<std::size_t>(row));
  shown.rows.push_back(stove);
  list.SetCell(row, StoveColumn::kSlot, text::Decimal(stove.slot));
  if (stove.Empty()) {
    FillEmptySlot(list, row);
  } else {
    FillRefiningSlot(list, row, stove, catalogue);
  }
}

}  // namespace

const gamedata::StoveRow* StoveRowAt(const gamedata::StovesState& stoves, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= stoves.rows.size()) return nullptr;
  return &stoves.rows[static_cast<std::size_t>(row)];
}

gamedata::StoveRow* StoveRowAt(gamedata::StovesState& stoves, int row) {
  return const_cast<gamedata::StoveRow*>(StoveRowAt(std::as_const(stoves), row));
}

CurrentStoveRow CurrentStoveRowFrom(const gamedata::StovesState& stoves, int row) {
  const gamedata::StoveRow* found = StoveRowAt(stoves, row);
  return {found ? *found : gamedata::StoveRow{}, row};
}

void ShowStoveList(ui::ListView& list, gamedata::StovesState& shown, const StoveAnswer& answer,
                   const gamedata::CardCatalogue& catalogue) {
  const gamedata::StovesState read = StovesFrom(answer, catalogue);
  list.DeleteAllRows();
  shown = {read.serverTime, {}};
  if (!read.serverTime) return;
  const ui::FillTicket ticket(&list);
  auto next = read.rows.begin();
  for (std::int64_t line = 1; line <= static_cast<std::int64_t>(answer.examinedLines); ++line) {
    runtime::ProcessPendingEvents();
    // A refresh run in those events has emptied the list and shown a newer answer in full.
    if (ticket.Superseded()) return;
    if (next == read.rows.end() || next->line != line) continue;
    // A failed refresh in those events empties both without superseding this fill, which goes on.
    shown.serverTime = read.serverTime;
    AppendSlotRow(list, shown, *next++, catalogue);
  }
}

void ShowCountdown(ui::ListView& list, const gamedata::StovesState& stoves, int row) {
  const gamedata::StoveRow* stove = StoveRowAt(stoves, row);
  if (!stove || !stove->secondsLeft) return;
  const std::int64_t left = *stove->secondsLeft;
  list.SetCell(row, StoveColumn::kRemaining, text::FormatDuration(left, false));
  list.SetCell(row, StoveColumn::kTime, text::Decimal(left));
}

void MarkCollectRefused(ui::ListView& list, gamedata::StovesState& stoves, int row) {
  gamedata::StoveRow* stove = StoveRowAt(stoves, row);
  if (!stove) return;
  stove->collectRefused = true;
  list.SetCell(row, StoveColumn::kQuka, "1");
}

void RefreshStoveStatus(ui::StovePage& stove, gamedata::GameContext& context) {
  const std::string answer =
      transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(context.state.session.qq));
  if (answer.empty()) {
    // No answer is a network fault, not empty stoves: the rows read last still hold and go on
    // counting down, and the timer asks again once the retry pause is over.
    context.retryPause.Failed();
    stove.stoveTimer.SetInterval(kTimerIntervalMs);
    return;
  }
  // An answer without the root says the session is gone.
  context.notices.Set(gamedata::NoticeCause::kLoginExpired, !HasStoveRoot(answer));
  ShowStoveList(stove.stoveList, context.state.stoves, ReadStoveAnswer(answer), context.catalogue);
  stove.stoveTimer.SetInterval(kTimerIntervalMs);
}

FriendSlot ProbeFriendStove(std::string_view friendQq) {
  runtime::ProcessPendingEvents();
  const std::string answer = transport::GameRequest(transport::endpoint::kStoveShow, ShowBody(friendQq));
  return ReadFriendSlotFree(answer) ? FriendSlot::kFree : FriendSlot::kTaken;
}

}  // namespace tallowby::stoves
