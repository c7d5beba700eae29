// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/drawing.h"

#include <optional>
#include <string>
#include <string_view>

#include "boxes/box_list.h"
#include "boxes/boxes_answers.h"
#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {
namespace {

using text::Gb;

// The line for a draw that was sent; `answer` is what came back, as sent.
std::string DrawLine(const DrawAnswer& draw, std::string_view answer, const gamedata::CardCatalogue& catalogue) {
  switch (draw.outcome) {
    case DrawAnswer::Outcome::kRefused:
      return Gb("[抽卡失败]请检查换卡箱是否有空间及网络延时。。。\r\n");
    case DrawAnswer::Outcome::kNoCard:
      return Gb("[抽卡失败]没有读到抽到的卡片，请刷新换卡箱查看。\r\n");
    case DrawAnswer::Outcome::kFailed:
      return Gb("[抽卡失败]没有抽到卡片，") + gamedata::WhatCameBack(text::Utf8ToGb18030(answer)) + "\r\n";
    case DrawAnswer::Outcome::kDrawn:
      break;
  }
  const std::string& name = catalogue.Card(draw.cardId).name;
  if (name.empty()) {
    return Gb("[抽卡]成功抽取卡片一张，卡片ID") + text::Decimal(draw.cardId) + Gb("不在卡片资料中\r\n");
  }
  return Gb("[抽卡]成功抽取【") + name + Gb("】卡片一张\r\n");
}

enum class Refresh { kBoxes, kNothing };

Refresh Draw(ui::BoxesPage& boxes, gamedata::GameContext& context) {
  const gamedata::GameState& state = context.state;
  const std::optional<EmptyRow> empty = FirstEmptyRow(boxes.exchangeBoxList, state.boxRows.exchange, EventsPerRow::kNone);
  if (!empty || state.profile.slotnu == state.exchangeBoxCount) {
    context.log.Append(Gb("[抽卡失败]你的换卡区已经满了请先清理...\r\n"));
    return Refresh::kBoxes;
  }
  // A row without a slot number names no slot to draw into.
  if (!empty->slot) return Refresh::kNothing;
  // The draws left as the draw button shows them: the profile fill changes both together.
  if (state.profile.randchance < 1) {
    runtime::ShowMessage(Gb("剩余抽卡次数小于1"), "");
    return Refresh::kBoxes;
  }
  const std::string answer =
      transport::RawGameRequest(transport::endpoint::kRandomGet, "iSlotNo=" + text::Decimal(*empty->slot));
  const DrawAnswer draw = ReadDrawAnswer(answer);
  context.log.Append(DrawLine(draw, answer, context.catalogue));
  // A card the service drew but did not name still counts as a draw, of an unknown card.
  if (draw.outcome == DrawAnswer::Outcome::kDrawn || draw.outcome == DrawAnswer::Outcome::kNoCard) {
    context.history->Drawn(static_cast<std::int32_t>(draw.cardId));
  }
  if (draw.outcome == DrawAnswer::Outcome::kFailed) {
    // Nothing is known to have changed, and a read of a failing service would only add a line.
    context.retryPause.Failed();
    return Refresh::kNothing;
  }
  context.retryPause.Succeeded();
  return Refresh::kBoxes;
}

}  // namespace

bool ShouldDrawUnattended(const gamedata::GameContext& context) {
  const gamedata::GameState& state = context.state;
  return context.IsOn(settings::keys::kAutoDraw) && state.profile.randchance >= 1 &&
         state.exchangeBoxFull == gamedata::BoxFull::kNo && !context.retryPause.Waiting();
}

void DrawCard(ui::BoxesPage& boxes, gamedata::GameContext& context) {
  if (Draw(boxes, context) == Refresh::kBoxes) context.refresh.Profile();
}

}  // namespace tallowby::boxes
