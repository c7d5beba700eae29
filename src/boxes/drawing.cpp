#include "boxes/drawing.h"

#include <optional>
#include <string>

#include "boxes/box_list.h"
#include "boxes/boxes_answers.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/info_page.h"

namespace tallowby::boxes {
namespace {

using text::Gb;

// The line for a draw that was sent.
std::string DrawLine(const DrawAnswer& draw, const gamedata::CardCatalogue& catalogue) {
  switch (draw.outcome) {
    case DrawAnswer::Outcome::kRefused:
      return Gb("[抽卡失败]请检查换卡箱是否有空间及网络延时。。。\r\n");
    case DrawAnswer::Outcome::kNoCard:
      return Gb("[抽卡失败]没有读到抽到的卡片，请刷新换卡箱查看。\r\n");
    case DrawAnswer::Outcome::kDrawn:
      break;
  }
  const std::string& name = catalogue.Card(draw.cardId).name;
  if (name.empty()) {
    return Gb("[抽卡]成功抽取卡片一张，卡片ID") + text::Decimal(draw.cardId) + Gb("不在卡片资料中\r\n");
  }
  return Gb("[抽卡]成功抽取【") + name + Gb("】卡片一张\r\n");
}

void Draw(ui::InfoPage& info, ui::BoxesPage& boxes, gamedata::GameContext& context) {
  const std::optional<std::string> slot = FirstEmptySlot(boxes.exchangeBoxList, EventsPerRow::kNone);
  const gamedata::GameState& state = context.state;
  if (!slot || state.profile.slotnu == state.exchangeBoxCount) {
    context.log.Append(Gb("[抽卡失败]你的换卡区已经满了请先清理...\r\n"));
    return;
  }
  if (RemainingDraws(info.drawButton.Caption()) < 1) {
    runtime::ShowMessage(Gb("剩余抽卡次数小于1"), "");
    return;
  }
  const std::string answer =
      transport::RawGameRequest(transport::endpoint::kRandomGet, "iSlotNo=" + transport::FormEncode(*slot));
  context.log.Append(DrawLine(ReadDrawAnswer(answer), context.catalogue));
}

}  // namespace

void DrawCard(ui::InfoPage& info, ui::BoxesPage& boxes, gamedata::GameContext& context) {
  Draw(info, boxes, context);
  context.refresh.Profile();
}

}  // namespace tallowby::boxes
