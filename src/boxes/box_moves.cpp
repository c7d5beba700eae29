// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/box_moves.h"

#include <optional>
#include <string>

#include "boxes/box_list.h"
#include "boxes/boxes_answers.h"
#include "gamedata/action_answer.h"
#include "gamedata/game_context.h"
#include "text/encoding.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {
namespace {

using transport::FormEncode;
using ui::BoxColumn;

// The service's "type" names the box the card comes from.
constexpr char kFromExchangeBox[] = "0";
constexpr char kFromSafeBox[] = "1";

void MoveCard(const char* sourceType, const ui::ListView& source, const ui::ListView& destination,
              const std::string& failureLine, gamedata::GameContext& context) {
  const std::optional<std::string> destinationSlot = FirstEmptySlot(destination, EventsPerRow::kRun);
  if (!destinationSlot || destinationSlot->empty()) return;
  const int selected = source.SelectedRow();
  const std::string sourceSlot = source.Cell(selected, BoxColumn::kSlot);
  // No row chosen, or an empty slot chosen: there is no card to move.
  if (sourceSlot.empty() || source.Cell(selected, BoxColumn::kCardId).empty()) return;
  const std::string answer = transport::RawGameRequest(
      transport::endpoint::kStorageExchange, "uin=" + FormEncode(context.state.session.qq) + "&type=" + sourceType +
                                                 "&src=" + FormEncode(sourceSlot) + "&dest=" + FormEncode(*destinationSlot));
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

void MoveToExchangeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromSafeBox, safeBox.safeBoxList, boxes.exchangeBoxList, text::Gb("[移卡失败]卡片没有放入换卡箱"), context);
}

void MoveToSafeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromExchangeBox, boxes.exchangeBoxList, safeBox.safeBoxList, text::Gb("[移卡失败]卡片没有放入保险箱"), context);
}

}  // namespace tallowby::boxes
