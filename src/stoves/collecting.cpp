// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/collecting.h"

#include <algorithm>
#include <string>

#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/scoped_count.h"
#include "settings/settings_file.h"
#include "stoves/refining.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;
using transport::FormEncode;
namespace keys = settings::keys;

// The service refuses a collect for a full card box with an answer of exactly this length.
constexpr std::size_t kBoxFullLength = 147;

enum class Case { kOwn, kPin, kStealCard };

struct CaseTexts {
  const char* endpoint;
  const char* boxFull;  // UTF-8
};

CaseTexts TextsOf(Case c) {
  switch (c) {
    case Case::kPin:
      return {transport::endpoint::kStovePin, "[扣卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。\r\n"};
    case Case::kStealCard:
      return {transport::endpoint::kStoveStealCardGet,
              "[偷卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。\r\n"};
    case Case::kOwn:
      break;
  }
  return {transport::endpoint::kStoveGet, "[取卡]您的卡片箱满了，不能取出炼制成功的卡片，请整理卡片箱后再试。\r\n"};
}

// A friend is named by a QQ number: positive decimal digits. The stove answer's opuin passes
// through a 32-bit number, so a broken or hostile one ("-1", a number too large) arrives as
// something else, and no request is made for it.
bool IsFriendQq(const std::string& opuin) {
  const std::int64_t qq = text::ToInt64(opuin);
  return qq > 0 && text::Decimal(qq) == opuin;
}

std::optional<Case> CaseOf(const gamedata::StoveRow& row) {
  using Kind = gamedata::StoveRowKind;
  if (row.opuin == kOwnCardOpuin && row.kind == Kind::kOwn) return Case::kOwn;
  if (!IsFriendQq(row.opuin)) return std::nullopt;
  if (row.kind == Kind::kFriendInOwnStove) return Case::kPin;
  if (row.kind == Kind::kOwnInFriendStove) return Case::kStealCard;
  return std::nullopt;
}

std::string Body(Case c, const gamedata::StoveRow& row, const std::string& ownQq) {
  const std::string uin = "uin=" + FormEncode(ownQq);
  if (c == Case::kOwn) return uin + "&slotid=" + FormEncode(text::Decimal(row.slot)) + "&slottype=1&ver=1";
  // A friend's stove slot is always 5, whatever the row's slot says.
  return uin + "&opuin=" + FormEncode(row.opuin) + "&slotid=5&slottype=1&ver=1";
}

std::string SuccessLine(Case c, const gamedata::StoveRow& row, const std::string& name) {
  switch (c) {
    case Case::kPin:
      return Gb("[扣卡]您扣下") + row.opuin + Gb("的【") + name + Gb("】魔法卡片\r\n");
    case Case::kStealCard:
      return Gb("[偷卡]您从") + row.opuin + Gb("炼卡炉取出【") + name + Gb("】魔法卡片\r\n");
    case Case::kOwn:
      break;
  }
  return Gb("[取卡]您从炼卡炉取出【") + name + Gb("】魔法卡片\r\n");
}

// The line for a collect the service did not carry out, without what came back.
std::string FailureLine(Case c, const gamedata::StoveRow& row, const std::string& name) {
  switch (c) {
    case Case::kPin:
      return Gb("[扣卡失败]没有扣下") + row.opuin + Gb("的【") + name + Gb("】魔法卡片");
    case Case::kStealCard:
      return Gb("[偷卡失败]没有从") + row.opuin + Gb("炼卡炉取出【") + name + Gb("】魔法卡片");
    case Case::kOwn:
      break;
  }
  return Gb("[取卡失败]没有从炼卡炉取出【") + name + Gb("】魔法卡片");
}

// The refine (own card) or steal (card from a friend's stove) that follows a collect: the head of
// its order, dropped once the service took it.
void ChainFromOrder(const StoveArea& area, Case c, StartedBy startedBy) {
  gamedata::GameContext& context = area.context;
  const bool refine = c == Case::kOwn;
  if (!context.IsOn(refine ? keys::kAutoRefine : keys::kAutoSteal)) return;
  const std::string_view orderKey = refine ? keys::kRefineOrder : keys::kStealOrder;
  const std::optional<int> head = settings::OrderHead(context.Setting(orderKey));
  if (!head) return;
  const RefineOutcome outcome =
      refine ? RefineCard(area, *head)
             : StealStove(area, *head, static_cast<std::int32_t>(text::ToInt64(context.Setting(keys::kStealFriend))),
                        startedBy);
  if (outcome == RefineOutcome::kStarted) DropOrderHeadIf(context, orderKey, *head);
}

}  // namespace

void CollectStoveCard(const StoveArea& area, StoveState& state, StartedBy startedBy) {
  if (state.collectsRunning > 0) return;
  const CurrentStoveRow current = state.currentRow;
  const gamedata::StoveRow& row = current.row;
  if (!row.ready) return;
  const std::optional<Case> c = CaseOf(row);
  // A row of no known kind has nothing to collect; the countdown goes on.
  if (!c) return;
  const runtime::ScopedCount running(state.collectsRunning);
  gamedata::GameContext& context = area.context;
  ui::Timer& timer = area.stove.stoveTimer;
  const int interval = timer.Interval();
  timer.SetInterval(0);

  const CaseTexts texts = TextsOf(*c);
  const std::string answer = transport::GameRequest(texts.endpoint, Body(*c, row, context.state.session.qq));
  if (answer.size() == kBoxFullLength) {
    context.log.Append(Gb(texts.boxFull));
    MarkCollectRefused(area.stove.stoveList, context.state.stoves, current.index);
    context.notices.Raise(gamedata::NoticeCause::kCollectRefused);
    state.waitingForRoom = true;
    return;
  }
  const std::string& name = context.catalogue.Card(row.cardId).name;
  if (!gamedata::ReadActionAnswer(answer).Done()) {
    // Nothing was taken out: the row stays ready, the countdown goes on as before the collect (a
    // refresh in the request's events may have restarted it already), and the pause decides when
    // the timer tries again.
    context.log.Append(FailureLine(*c, row, name) + Gb("，") + gamedata::WhatCameBack(answer) + "\r\n");
    context.retryPause.Failed();
    if (timer.Interval() == 0) timer.SetInterval(interval);
    return;
  }
  context.notices.Clear(gamedata::NoticeCause::kCollectRefused);
  context.log.Append(SuccessLine(*c, row, name));
  // A row read already past its time says how long the card waited; one the timer counted down
  // is collected as it becomes ready.
  context.history->Collected(
      {row.cardId, row.slot, *c == Case::kStealCard, std::max<std::int64_t>(0, -row.secondsLeft.value_or(0))});
  // The collect and what it chains are one piece of work: a refine or steal that fails after it
  // keeps the pause growing instead of the collect ending it.
  const auto failuresBefore = context.retryPause.Failures();
  if (*c != Case::kPin) ChainFromOrder(area, *c, startedBy);
  if (context.retryPause.Failures() == failuresBefore) context.retryPause.Succeeded();
  if (*c == Case::kPin) {
    RefreshStoveStatus(area.stove, context);
    return;
  }
  RefreshStoveStatus(area.stove, context);
  context.refresh.Profile();
}

}  // namespace tallowby::stoves
