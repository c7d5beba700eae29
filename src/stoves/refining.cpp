// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/refining.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/clock.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "stoves/orders.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using gamedata::BoxFull;
using text::Decimal;
using text::Gb;
using transport::FormEncode;
namespace keys = settings::keys;

constexpr std::size_t kRecipeSize = 3;

// The steal service tells its refusals apart only by the answer's length.
constexpr std::size_t kStealTwoStovesLength = 345;
constexpr std::size_t kStealOutsideHoursLength = 292;

// The pause before a steal is sent, taken in steps so the window keeps answering.
constexpr int kStealPauseSteps = 20;
constexpr int kStealPauseStepMs = 5;

enum class Kind { kRefine, kSteal };

std::vector<std::string> RecipeIds(const gamedata::CardCatalogue& catalogue, std::int32_t target) {
  std::vector<std::string> ids;
  for (const std::string& piece : text::Split(catalogue.Recipe(target).requiredIds, ",")) {
    const std::string id = text::Trim(piece);
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// What the history keeps of a refine or steal the service took.
gamedata::RefineFact RefineFactOf(const gamedata::CardCatalogue& catalogue, std::int32_t target, bool steal,
                                  bool bought) {
  gamedata::RefineFact fact{target, steal, {}, bought, text::ToInt64(catalogue.Recipe(target).refineSeconds)};
  for (const std::string& id : RecipeIds(catalogue, target)) {
    fact.sources.push_back(static_cast<std::int32_t>(text::ToInt64(id)));
  }
  return fact;
}

// The time the service gave the refine of `target` that just started: the newest own row of that
// card in the stove read that followed it. Nothing when that read did not show it.
std::optional<std::int64_t> StartedRefineSeconds(const gamedata::StovesState& stoves, std::int32_t target) {
  const gamedata::StoveRow* newest = nullptr;
  for (const gamedata::StoveRow& row : stoves.rows) {
    if (row.kind != gamedata::StoveRowKind::kOwn || row.cardId != target) continue;
    if (newest == nullptr || row.startTime > newest->startTime) newest = &row;
  }
  if (newest == nullptr || newest->refineSeconds <= 0) return std::nullopt;
  return newest->refineSeconds;
}

const std::string& NameOf(const gamedata::GameContext& context, std::string_view id) {
  return context.catalogue.Card(text::ToInt64(id)).name;
}

// Buys or reports each missing source in recipe order: kBoughtSources when the last missing one
// was bought, kNotStarted when it was reported. A purchase that did not go through (the market has
// said why) ends the round: without that card nothing can be refined, and buying the others would
// spend coins for nothing.
RefineOutcome HandleMissing(const StoveArea& area, const std::vector<std::string>& ids,
                            const std::vector<SourceSlot>& sources) {
  gamedata::GameContext& context = area.context;
  RefineOutcome outcome = RefineOutcome::kNotStarted;
  for (std::size_t k = 0; k < kRecipeSize; ++k) {
    if (sources[k].found) continue;
    if (context.IsOn(keys::kAutoBuy)) {
      if (context.BuyCard(context.catalogue.Card(text::ToInt64(ids[k])).themeId, ids[k]) != gamedata::Purchase::kBought) {
        return RefineOutcome::kNotStarted;
      }
      outcome = RefineOutcome::kBoughtSources;
    } else {
      context.log.Append(Gb("你缺少【") + NameOf(context, ids[k]) + Gb("】卡片\r\n"));
      outcome = RefineOutcome::kNotStarted;
    }
  }
  return outcome;
}

bool AllFound(const std::vector<SourceSlot>& sources) {
  for (const SourceSlot& source : sources) {
    if (!source.found) return false;
  }
  return true;
}

const char* BoxCode(SourceBox box) { return box == SourceBox::kSafe ? "1" : "0"; }

// "slot1=…&slot2=…&slot3=…&slottype1=…&slottype2=…&slottype3=…&themeid=…&targetid=…&targettype=1&ver=1"
std::string SourcesBody(const std::vector<SourceSlot>& sources, const std::string& themeId, std::int32_t target) {
  std::string body;
  for (std::size_t k = 0; k < kRecipeSize; ++k) {
    body += (k == 0 ? "slot" : "&slot") + Decimal(static_cast<std::int64_t>(k + 1)) + "=" + FormEncode(Decimal(sources[k].slot));
  }
  for (std::size_t k = 0; k < kRecipeSize; ++k) {
    body += "&slottype" + Decimal(static_cast<std::int64_t>(k + 1)) + "=" + BoxCode(sources[k].box);
  }
  return body + "&themeid=" + FormEncode(themeId) + "&targetid=" + Decimal(target) + "&targettype=1&ver=1";
}

void PauseBeforeSteal() {
  for (int step = 0; step < kStealPauseSteps; ++step) {
    runtime::ProcessPendingEvents();
    runtime::SleepMs(kStealPauseStepMs);
  }
}

void LogGaveUp(gamedata::GameContext& context, std::int32_t target) {
  context.log.Append(Gb("[失败]买到的卡片没有出现在卡片箱里，已停止炼制【") + context.catalogue.Card(target).name +
                     Gb("】，请检查卡片箱后再试。\r\n"));
  context.notices.Raise(gamedata::NoticeCause::kRetryGaveUp);
}

// A refine or steal the service did not take: one line saying what came back, and the stove
// timer waits before it tries again. Nothing changed, so nothing is read again.
RefineOutcome Failed(gamedata::GameContext& context, const std::string& what, std::string_view answer) {
  context.log.Append(what + Gb("，") + gamedata::WhatCameBack(answer) + "\r\n");
  context.retryPause.Failed();
  return RefineOutcome::kNotStarted;
}

RefineOutcome SendRefine(const StoveArea& area, const std::vector<SourceSlot>& sources, std::int32_t target,
                         bool bought) {
  gamedata::GameContext& context = area.context;
  const gamedata::CardInfo& card = context.catalogue.Card(target);
  const std::string answer =
      transport::GameRequest(transport::endpoint::kStoveRefine, SourcesBody(sources, card.themeId, target));
  if (!gamedata::ReadActionAnswer(answer).Done()) {
    return Failed(context, Gb("[炼卡失败]【") + card.name + Gb("】卡片没有加到炼炉"), answer);
  }
  context.retryPause.Succeeded();
  context.log.Append(Gb("[炼卡]你增加要练【") + card.name + Gb("】卡片到炼炉！\r\n"));
  gamedata::RefineFact fact = RefineFactOf(context.catalogue, target, false, bought);
  context.notices.Clear(gamedata::NoticeCause::kRetryGaveUp);
  context.refresh.Profile();
  LoadOrders(area.stove, context);
  RefreshStoveStatus(area.stove, context);
  if (const std::optional<std::int64_t> seconds = StartedRefineSeconds(context.state.stoves, target)) {
    fact.refineSeconds = *seconds;
  }
  context.history->RefineStarted(fact);
  return RefineOutcome::kStarted;
}

RefineOutcome SendSteal(const StoveArea& area, const std::vector<SourceSlot>& sources, std::int32_t target,
                      std::int32_t friendQq, StartedBy startedBy, bool bought) {
  gamedata::GameContext& context = area.context;
  const gamedata::CardInfo& card = context.catalogue.Card(target);
  const std::string answer = transport::GameRequest(
      transport::endpoint::kStoveSteal, "opuin=" + Decimal(friendQq) + "&" + SourcesBody(sources, card.themeId, target));
  if (answer.size() == kStealTwoStovesLength) {
    const std::string refusal = Gb("[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧！");
    if (startedBy == StartedBy::kUser) {
      runtime::ShowMessage(runtime::TimeStamp() + refusal, "");
    } else {
      context.log.Append(refusal + "\r\n");
      context.notices.Raise(gamedata::NoticeCause::kStealRefused);
    }
    return RefineOutcome::kNotStarted;
  }
  if (answer.size() == kStealOutsideHoursLength) {
    context.log.Append(Gb("[失败]魔法学院允许的偷炉时间是每天早8点到晚22点，早8点再来吧\r\n"));
    context.notices.Raise(gamedata::NoticeCause::kStealRefused);
    return RefineOutcome::kNotStarted;
  }
  if (!gamedata::ReadActionAnswer(answer).Done()) {
    return Failed(context, Gb("[偷炉失败]没有偷得好友【") + Decimal(friendQq) + Gb("】的炉来炼制【") + card.name + Gb("】卡片"),
                  answer);
  }
  context.retryPause.Succeeded();
  context.log.Append(Gb("[成功]你偷得好友【") + Decimal(friendQq) + Gb("】的炉来炼制【") + card.name + Gb("】卡片\r\n"));
  context.history->RefineStarted(RefineFactOf(context.catalogue, target, true, bought));
  context.notices.Clear(gamedata::NoticeCause::kStealRefused);
  context.notices.Clear(gamedata::NoticeCause::kRetryGaveUp);
  context.refresh.Profile();
  RefreshStoveStatus(area.stove, context);
  LoadOrders(area.stove, context);
  return RefineOutcome::kStarted;
}

RefineOutcome Round(const StoveArea& area, Kind kind, std::int32_t target, std::int32_t friendQq, int round,
                  StartedBy startedBy);

// After a round that bought cards: refine or steal once more, as the switches and the order say.
void Retry(const StoveArea& area, Kind kind, std::int32_t target, std::int32_t friendQq, int round,
           StartedBy startedBy) {
  gamedata::GameContext& context = area.context;
  const bool refine = kind == Kind::kRefine;
  const std::string_view switchKey = refine ? keys::kAutoRefine : keys::kAutoSteal;
  const std::string_view orderKey = refine ? keys::kRefineOrder : keys::kStealOrder;
  const bool automatic = context.IsOn(switchKey);
  if (!refine && !automatic) return;
  const std::optional<int> head = automatic ? settings::OrderHead(context.Setting(orderKey)) : std::nullopt;
  // Refining retries the order's head only; stealing also retries when its order is empty.
  const bool retryForOrder = automatic && head && *head == target;
  const bool retryAnyway = refine ? !automatic : !head;
  if (!retryForOrder && !retryAnyway) return;
  if (round >= kMaxPurchaseRounds) {
    LogGaveUp(context, target);
    return;
  }
  const RefineOutcome again = Round(area, kind, target, friendQq, round + 1, startedBy);
  if (retryForOrder && again == RefineOutcome::kStarted) DropOrderHeadIf(context, orderKey, target);
}

RefineOutcome Round(const StoveArea& area, Kind kind, std::int32_t target, std::int32_t friendQq, int round,
                  StartedBy startedBy) {
  gamedata::GameContext& context = area.context;
  // An unread box is not an empty one: nothing is bought or sent on it (the read said why).
  if (!context.refresh.BoxIndex()) {
    context.retryPause.Failed();
    return RefineOutcome::kNotStarted;
  }
  if (context.state.exchangeBoxFull == BoxFull::kYes) {
    context.notices.Raise(gamedata::NoticeCause::kExchangeBoxFull);
    return RefineOutcome::kNotStarted;
  }
  if (kind == Kind::kSteal && ProbeFriendStove(Decimal(friendQq)) == FriendSlot::kTaken) {
    context.log.Append(Gb("[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧~\r\n"));
    context.notices.Raise(gamedata::NoticeCause::kStealRefused);
    return RefineOutcome::kNotStarted;
  }
  const std::vector<std::string> ids = RecipeIds(context.catalogue, target);
  // A recipe of fewer than three cards cannot be sent: it is refused like one without any.
  if (ids.size() < kRecipeSize) {
    context.log.Append(Gb("[失败]请检查你所要炼的卡片是否正确？\r\n"));
    return RefineOutcome::kNotStarted;
  }
  // The boxes as the last read left them: the box index just read, or a newer read that ran in
  // the events since.
  const std::vector<SourceSlot> sources =
      FindSources(context.state.boxes, {ids.begin(), ids.begin() + kRecipeSize});
  const RefineOutcome outcome = AllFound(sources) ? RefineOutcome::kNotStarted : HandleMissing(area, ids, sources);
  if (kind == Kind::kSteal) PauseBeforeSteal();
  if (outcome == RefineOutcome::kBoughtSources) Retry(area, kind, target, friendQq, round, startedBy);
  if (!AllFound(sources)) return outcome;
  // Rounds count from 1; a later one runs only after an earlier one bought sources.
  const bool bought = round > 1;
  return kind == Kind::kRefine ? SendRefine(area, sources, target, bought)
                               : SendSteal(area, sources, target, friendQq, startedBy, bought);
}

}  // namespace

std::vector<SourceSlot> FindSources(const gamedata::BoxesState& boxes, const std::vector<std::string>& recipeIds) {
  std::vector<SourceSlot> sources(recipeIds.size());
  for (std::size_t k = 0; k < recipeIds.size(); ++k) {
    const auto holds = [&](const gamedata::BoxSlot& slot) {
      return !slot.Empty() && Decimal(slot.cardId) == recipeIds[k];
    };
    if (const auto at = std::find_if(boxes.exchange.begin(), boxes.exchange.end(), holds); at != boxes.exchange.end()) {
      sources[k] = {true, SourceBox::kExchange, at->slot};
    } else if (const auto safe = std::find_if(boxes.safe.begin(), boxes.safe.end(), holds); safe != boxes.safe.end()) {
      sources[k] = {true, SourceBox::kSafe, safe->slot};
    }
  }
  return sources;
}

bool DropOrderHeadIf(gamedata::GameContext& context, std::string_view key, std::int32_t head) {
  const std::string order = context.Setting(key);
  if (settings::OrderHead(order) != head) return false;
  if (context.WriteSetting(key, settings::DropOrderHead(order))) return true;
  context.log.Append(Gb("[信息]无法写入设置文件config.ini，炼卡顺序没有更新。\r\n"));
  return false;
}

RefineOutcome RefineCard(const StoveArea& area, std::int32_t target) {
  return Round(area, Kind::kRefine, target, 0, 1, StartedBy::kUser);
}

RefineOutcome StealStove(const StoveArea& area, std::int32_t target, std::int32_t friendQq, StartedBy startedBy) {
  return Round(area, Kind::kSteal, target, friendQq, 1, startedBy);
}

}  // namespace tallowby::stoves
