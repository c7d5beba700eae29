// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/box_moves.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boxes/box_list.h"
#include "boxes/boxes_answers.h"
#include "gamedata/action_answer.h"
#include "gamedata/game_context.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {
namespace {

using transport::FormEncode;

// The service's "type" names the box the card comes from.
constexpr char kFromExchangeBox[] = "0";
constexpr char kFromSafeBox[] = "1";

// Which of the box lists' typed rows a move reads.
using RowsOf = std::vector<gamedata::BoxSlot> gamedata::BoxListRows::*;

// Sends one move from slot `source` to slot `destination`; true when the service moved the card.
bool SendMove(const char* sourceType, std::int64_t source, std::int64_t destination, const std::string& failureLine,
              gamedata::GameContext& context) {
  // For account 10001, moving exchange slot 3 to safe slot 7 sends
  // "uin=10001&type=0&src=3&dest=7".
  const std::string answer = transport::RawGameRequest(
      transport::endpoint::kStorageExchange, "uin=" + FormEncode(context.state.session.qq) + "&type=" + sourceType +
                                                 "&src=" + text::Decimal(source) + "&dest=" + text::Decimal(destination));
  // The refusal is looked for in the answer as it arrived, before conversion. It ends the move
  // quietly: no log line, no change to the retry pause and no refresh.
  if (IsMoveRefused(answer)) return false;
  const std::string text = text::Utf8ToGb18030(answer);
  // The answer reader and the log work on GB18030 text, hence the conversion first. Anything but a
  // finished action is logged with what came back and counted as a failure.
  if (!gamedata::ReadActionAnswer(text).Done()) {
    context.log.Append(failureLine + text::Gb("，") + gamedata::WhatCameBack(text) + "\r\n");
    context.retryPause.Failed();
    return false;
  }
  context.retryPause.Succeeded();
  // Reads the boxes again after the move, which may replace the typed rows; do not use references
  // to their elements past this call.
  context.refresh.Profile();
  return true;
}

// Moves the card selected in `source` to the first empty row of `destination`. The member pointers
// pick the typed rows behind each list, so one function serves both directions.
void MoveCard(const char* sourceType, const ui::ListView& source, RowsOf sourceRows, const ui::ListView& destination,
              RowsOf destinationRows, const std::string& failureLine, gamedata::GameContext& context) {
  gamedata::BoxListRows& rows = context.state.boxRows;
  // Comes before the selection is read because it runs window events, in which a refresh may
  // replace the rows or the user may select another card. `rows` refers to the live state, so the
  // lines below see the result.
  const std::optional<EmptyRow> destinationRow = FirstEmptyRow(destination, rows.*destinationRows, EventsPerRow::kRun);
  // Stops when the box is full, and also when the list shows a row the typed rows lack, as there
  // is no slot number to send.
  if (!destinationRow || !destinationRow->slot) return;
  const std::optional<gamedata::BoxSlot> chosen = gamedata::RowAt(rows.*sourceRows, source.SelectedRow());
  // No row chosen, or an empty slot chosen: there is no card to move.
  if (!chosen || chosen->Empty()) return;
  const std::string answer = transport::RawGameRequest(
      transport::endpoint::kStorageExchange, "uin=" + FormEncode(context.state.session.qq) + "&type=" + sourceType +
                                                 "&src=" + text::Decimal(chosen->slot) +
                                                 "&dest=" + text::Decimal(*destinationRow->slot));
  if (IsMoveRefused(answer)) return;
  const std::string text = text::Utf8ToGb18030(answer);
  if (!gamedata::ReadActionAnswer(text).Done()) {
    context.log.Append(failureLine + text::Gb("，") + gamedata::WhatCameBack(text) + "\r\n");
    context.retryPause.Failed();
    return;
  }
  context.retryPause.Succeeded();
  context.refresh.Profile();
}

}  // namespace

// Type, source list and source rows have to name the same box, or the slot sent would belong to
// another one.
void MoveToExchangeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromSafeBox, safeBox.safeBoxList, &gamedata::BoxListRows::safe, boxes.exchangeBoxList,
           &gamedata::BoxListRows::exchange, text::Gb("[移卡失败]卡片没有放入换卡箱"), context);
}

void MoveToSafeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromExchangeBox, boxes.exchangeBoxList, &gamedata::BoxListRows::exchange, safeBox.safeBoxList,
           &gamedata::BoxListRows::safe, text::Gb("[移卡失败]卡片没有放入保险箱"), context);
}

// Works from the typed rows alone, without lists or window events. False covers a missing or empty
// slot, a full safe box, a refusal and a failed request.
bool MoveExchangeSlotToSafeBox(std::int64_t exchangeSlot, gamedata::GameContext& context) {
  const gamedata::BoxListRows& rows = context.state.boxRows;
  // Searches by slot number, not by position: a row's index need not equal its slot.
  const auto card = std::find_if(rows.exchange.begin(), rows.exchange.end(),
                                 [&](const gamedata::BoxSlot& row) { return row.slot == exchangeSlot; });
  if (card == rows.exchange.end() || card->Empty()) return false;
  // Takes the first empty row: with safe slots 1 filled and 2 and 3 empty, the card goes to 2.
  const auto empty = std::find_if(rows.safe.begin(), rows.safe.end(), [](const gamedata::BoxSlot& row) { return row.Empty(); });
  if (empty == rows.safe.end()) return false;
  return SendMove(kFromExchangeBox, exchangeSlot, empty->slot, text::Gb("[移卡失败]卡片没有放入保险箱"), context);
}

}  // namespace tallowby::boxes
