#include "boxes/selling.h"

#include "boxes/boxes_answers.h"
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

void SellSelected(ui::BoxesPage& boxes, gamedata::GameContext& context) {
  const ui::ListView& list = boxes.exchangeBoxList;
  const int row = list.SelectedRow();
  SellCard(list.Cell(row, ui::BoxColumn::kSlot), list.Cell(row, ui::BoxColumn::kCardId), context);
}

void SellCard(const std::string& slotNumber, const std::string& cardId, gamedata::GameContext& context) {
  const SaleAnswer sale = ReadSaleAnswer(transport::GameRequest(
      transport::endpoint::kMarketSell,
      "uin=" + FormEncode(context.state.session.qq) + "&slot_no=" + FormEncode(slotNumber) + "&type=0"));
  if (sale.notFound) context.log.Append(Gb("[卖卡]找不到相应的记录。\r\n"));
  if (sale.paid) {
    const gamedata::CardInfo& card = context.catalogue.Card(text::ToInt64(cardId));
    context.log.Append(Gb("[卖卡]卖掉【") + card.name + Gb("】卡片获得") + card.price + Gb("金币\r\n"));
  }
  context.refresh.Profile();
}

}  // namespace tallowby::boxes
