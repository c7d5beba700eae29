// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/selling.h"

#include <optional>
#include <string>

#include "boxes/boxes_answers.h"
#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {

using text::Gb;
using transport::FormEncode;

// Turns the selected row into a slot and card id and hands them to SellCard, which sends the sale
// and acts on the verdict of ReadSaleAnswer. Either recognised verdict ends in a profile refresh;
// an unrecognised answer only logs and reports a failure to the retry pause.
void SellSelected(ui::BoxesPage& boxes, gamedata::GameContext& context) {
  const std::optional<gamedata::BoxSlot> chosen =
      gamedata::RowAt(context.state.boxRows.exchange, boxes.exchangeBoxList.SelectedRow());
  // No row chosen, or an empty slot chosen: there is no card to sell.
  if (!chosen || chosen->Empty()) return;
  SellCard(chosen->slot, chosen->cardId, context);
}

void SellCard(std::int64_t slotNumber, std::int64_t cardId, gamedata::GameContext& context) {
  // Only the slot is sent; the card id serves just the log lines and the history.
  const std::string answer = transport::GameRequest(
      transport::endpoint::kMarketSell,
      "uin=" + FormEncode(context.state.session.qq) + "&slot_no=" + text::Decimal(slotNumber) + "&type=0");
  const SaleAnswer sale = ReadSaleAnswer(answer);
  const gamedata::CardInfo& card = context.catalogue.Card(cardId);
  if (!sale.notFound && !sale.paid) {
    context.log.Append(Gb("[卖卡失败]没有卖掉【") + card.name + Gb("】卡片，") + gamedata::WhatCameBack(answer) + "\r\n");
    // ShouldDrawUnattended consults the same pause, so a failed sale can hold back automatic draws
    // too.
    context.retryPause.Failed();
    return;
  }
  // A not-found answer also counts as success here, because the service did respond.
  context.retryPause.Succeeded();
  if (sale.notFound) context.log.Append(Gb("[卖卡]找不到相应的记录。\r\n"));
  // The reader never sets both flags, so exactly one of these two lines is logged.
  if (sale.paid) {
    context.log.Append(Gb("[卖卡]卖掉【") + card.name + Gb("】卡片获得") + card.price + Gb("金币\r\n"));
    context.history->Traded({static_cast<std::int32_t>(cardId), true, text::ToInt64(card.price)});
  }
  context.refresh.Profile();
}

}  // namespace tallowby::boxes
