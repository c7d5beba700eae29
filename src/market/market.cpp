// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market.h"

#include <optional>
#include <string_view>

#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/list_sort.h"
#include "market/market_answer.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/fill_ticket.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::market {
namespace {

using gamedata::BoxFull;
using text::Gb;
using transport::FormEncode;
using ui::MarketColumn;

constexpr int kTimerIntervalMs = 1000;
constexpr std::int64_t kCountdownWhenUnknown = 10;
constexpr std::int64_t kCountdownAfterTickRead = 300;

// The service tells exchange and purchase outcomes apart only by the answer's length.
constexpr std::size_t kExchangeNotInMarketLength = 83;
constexpr std::size_t kExchangeDoneLength = 67;
constexpr std::size_t kBuyDoneLength = 67;
constexpr std::size_t kBuyBoxFullLength = 147;

std::string MarketUrl() {
  return transport::HostUrl(transport::Hosts().game,
                            std::string(transport::endpoint::kCgiPrefix) + transport::endpoint::kMarketRead);
}

void AppendMarketRow(ui::ListView& list, int number, const std::string& cardId,
                     const gamedata::CardCatalogue& catalogue) {
  const gamedata::CardInfo& card = catalogue.Card(text::ToInt64(cardId));
  const int row = list.AppendRow(text::Decimal(number));
  list.SetCell(row, MarketColumn::kName, card.name);
  list.SetCell(row, MarketColumn::kPrice, card.price);
  list.SetCell(row, MarketColumn::kThemeName, catalogue.ThemeNameOf(card));
  list.SetCell(row, MarketColumn::kCardId, cardId);
  list.SetCell(row, MarketColumn::kThemeId, card.themeId);
}

// Appends the cards numbered on from `number`, and their ids to `ids`; returns the number after
// the last row added. Nothing once a market read run in the window's events has shown a newer
// answer in full.
std::optional<int> FillMarketList(ui::ListView& list, std::vector<std::int64_t>& ids, const std::vector<std::string>& cardIds,
                                  int number, int rowLimit, const gamedata::CardCatalogue& catalogue,
                                  const ui::FillTicket& ticket) {
  for (const std::string& cardId : cardIds) {
    runtime::ProcessPendingEvents();
    if (ticket.Superseded()) return std::nullopt;
    if (list.RowCount() >= rowLimit) break;
    AppendMarketRow(list, number++, cardId, catalogue);
    ids.push_back(text::ToInt64(cardId));
  }
  gamedata::ReorderLike(ids, gamedata::SortListView(list, MarketColumn::kThemeId, gamedata::SortOrder::Ascending));
  return number;
}

void ShowCountdown(ui::MarketPage& page, std::int64_t seconds) {
  const std::string caption = Gb("距离下次卡片更新还有") + text::Decimal(seconds) + Gb("秒");
  page.marketCountdown.SetCaption(caption);
  page.nextMarketCountdown.SetCaption(caption);
}

std::string ExchangeBody(const std::string& ownCardId, const std::string& slot, const ExchangeTarget& target) {
  return "src=" + FormEncode(ownCardId) + "&dest=" + FormEncode(target.cardId) + "&slot=" + FormEncode(slot) +
         "&theme=" + FormEncode(target.themeId) + "&lctn=0";
}

ExchangeTarget TargetOf(std::int64_t cardId, const gamedata::CardCatalogue& catalogue) {
  return {text::Decimal(cardId), catalogue.Card(cardId).themeId};
}

}  // namespace

void ShowMarket(ui::MarketPage& page, const MarketAnswer& answer, gamedata::MarketOffer& offer,
                const gamedata::CardCatalogue& catalogue) {
  page.marketList.DeleteAllRows();
  page.nextMarketList.DeleteAllRows();
  offer.read = true;
  offer.current.clear();
  offer.next.clear();
  const ui::FillTicket ticket(&page.marketList);
  const std::optional<int> number =
      FillMarketList(page.marketList, offer.current, answer.current, 1, kCurrentMarketRows, catalogue, ticket);
  if (number) FillMarketList(page.nextMarketList, offer.next, answer.next, *number, kNextMarketRows, catalogue, ticket);
}

void ReadMarket(ui::MarketPage& page, gamedata::MarketOffer& offer, const gamedata::CardCatalogue& catalogue) {
  const MarketAnswer answer = ReadMarketAnswer(text::Utf8ToGb18030(transport::Fetch(MarketUrl())));
  ShowMarket(page, answer, offer, catalogue);
  page.marketTimer.SetInterval(kTimerIntervalMs);
  offer.secondsToChange = answer.countdown;
}

void MarketTick(ui::MarketPage& page, gamedata::MarketOffer& offer, const gamedata::CardCatalogue& catalogue) {
  // A countdown below 0 (a negative "time" from the service) would never reach 0 and the market
  // would never be read again; it is restarted like a missing one.
  if (offer.secondsToChange <= 0) {
    offer.secondsToChange = kCountdownWhenUnknown;
  } else {
    --offer.secondsToChange;
  }
  ShowCountdown(page, offer.secondsToChange);
  if (offer.secondsToChange != 0) return;
  ReadMarket(page, offer, catalogue);
  offer.secondsToChange = kCountdownAfterTickRead;
}

ExchangeTarget CurrentMarketTarget(const gamedata::MarketOffer& offer, int row, const gamedata::CardCatalogue& catalogue) {
  if (row < 0 || static_cast<std::size_t>(row) >= offer.current.size()) return {};
  return TargetOf(offer.current[static_cast<std::size_t>(row)], catalogue);
}

ExchangeTarget PurchaseTarget(const ui::PurchasePage& purchase, int row, const gamedata::CardCatalogue& catalogue) {
  // 0 is no card: the item data of a row that is not there.
  const std::int64_t cardId = purchase.purchaseList.ItemData(row);
  return cardId == 0 ? ExchangeTarget{} : TargetOf(cardId, catalogue);
}

void ArmExchange(ui::MarketPage& page, const gamedata::MarketOffer& offer, MarketState& market,
                 const gamedata::CardCatalogue& catalogue) {
  market.exchangeTarget = CurrentMarketTarget(offer, page.marketList.SelectedRow(), catalogue);
  market.exchangeArmed = true;
  runtime::ShowMessage(Gb("请选择需要交换的卡片"), "");
}

void ExchangeCard(ui::BoxesPage& boxes, MarketState& market, gamedata::GameContext& context) {
  if (!market.exchangeArmed) return;
  // No row chosen gives no slot and no card, an empty slot its slot and no card: the service
  // answers either.
  const std::optional<gamedata::BoxSlot> own =
      gamedata::RowAt(context.state.boxRows.exchange, boxes.exchangeBoxList.SelectedRow());
  const std::string ownCardId = own && !own->Empty() ? text::Decimal(own->cardId) : std::string();
  const std::string slot = own ? text::Decimal(own->slot) : std::string();
  const std::string answer =
      transport::GameRequest(transport::endpoint::kMarketExchange, ExchangeBody(ownCardId, slot, market.exchangeTarget));
  if (answer.size() == kExchangeNotInMarketLength) {
    context.log.Append(Gb("[市场换卡]由于系统数据提供随机40条，请点前面20个或后面20个卡品。\r\n"));
    market.exchangeTarget = {};
  } else if (answer.size() == kExchangeDoneLength) {
    context.log.Append(Gb("[市场换卡]交换成功\r\n"));
    context.refresh.Profile();
    market.exchangeTarget = {};
  }
  market.exchangeArmed = false;
}

gamedata::Purchase BuyCard(gamedata::GameContext& context, const std::string& themeId, const std::string& cardId) {
  gamedata::GameState& state = context.state;
  if (state.exchangeBoxFull == BoxFull::kYes) {
    context.notices.Raise(gamedata::NoticeCause::kExchangeBoxFull);
    return gamedata::Purchase::kNotBought;
  }
  const std::string answer = transport::GameRequest(transport::endpoint::kMarketBuy,
                                                    "theme_id=" + FormEncode(themeId) + "&card_id=" + FormEncode(cardId));
  const std::string& name = context.catalogue.Card(text::ToInt64(cardId)).name;
  if (answer.size() == kBuyDoneLength) {
    context.retryPause.Succeeded();
    context.log.Append(Gb("[购卡]你成功购买【") + name + Gb("】魔法卡片\r\n"));
    context.history->Traded({static_cast<std::int32_t>(text::ToInt64(cardId)), false,
                             text::ToInt64(context.catalogue.Card(text::ToInt64(cardId)).price)});
    context.refresh.Profile();
    // The purchase itself proves there was room; the flag is not taken from the refresh.
    state.exchangeBoxFull = BoxFull::kNo;
    context.notices.Clear(gamedata::NoticeCause::kExchangeBoxFull);
    return gamedata::Purchase::kBought;
  }
  if (answer.size() == kBuyBoxFullLength) {
    context.log.Append(Gb("[购卡失败]您的换卡箱满了。\r\n"));
    state.exchangeBoxFull = BoxFull::kYes;
    context.notices.Raise(gamedata::NoticeCause::kExchangeBoxFull);
    return gamedata::Purchase::kNotBought;
  }
  // Any other answer (the service's own error, an error page, none at all, a cut-off one) bought
  // nothing that can be counted on.
  context.log.Append(Gb("[购卡失败]没有买到【") + name + Gb("】魔法卡片，") + gamedata::WhatCameBack(answer) + "\r\n");
  context.retryPause.Failed();
  return gamedata::Purchase::kNotBought;
}

void BuySelected(ui::PurchasePage& purchase, MarketState& market, gamedata::GameContext& context) {
  market.exchangeTarget = PurchaseTarget(purchase, purchase.purchaseList.SelectedRow(), context.catalogue);
  if (context.state.exchangeBoxFull != BoxFull::kNo) return;
  // A copy: a handler running inside the purchase may choose another target meanwhile.
  const ExchangeTarget target = market.exchangeTarget;
  (void)BuyCard(context, target.themeId, target.cardId);
}

}  // namespace tallowby::market
