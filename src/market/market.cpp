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
using ui::BoxColumn;
using ui::MarketColumn;
using ui::PurchaseColumn;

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

// Appends the cards numbered on from `number`; returns the number after the last row added.
// Nothing once a market read run in the window's events has shown a newer answer in full.
std::optional<int> FillMarketList(ui::ListView& list, const std::vector<std::string>& cardIds, int number,
                                  int rowLimit, const gamedata::CardCatalogue& catalogue, const ui::FillTicket& ticket) {
  for (const std::string& cardId : cardIds) {
    runtime::ProcessPendingEvents();
    if (ticket.Superseded()) return std::nullopt;
    if (list.RowCount() >= rowLimit) break;
    AppendMarketRow(list, number++, cardId, catalogue);
  }
  gamedata::SortListView(list, MarketColumn::kThemeId, gamedata::SortOrder::Ascending);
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

// The selected card of a market or purchase list (both keep the id and theme id in the same places).
ExchangeTarget SelectedTarget(const ui::ListView& list, int idColumn, int themeIdColumn) {
  const int row = list.SelectedRow();
  return {list.Cell(row, idColumn), list.Cell(row, themeIdColumn)};
}

}  // namespace

void ShowMarket(ui::MarketPage& page, const MarketAnswer& answer, const gamedata::CardCatalogue& catalogue) {
  page.marketList.DeleteAllRows();
  page.nextMarketList.DeleteAllRows();
  const ui::FillTicket ticket(&page.marketList);
  const std::optional<int> number = FillMarketList(page.marketList, answer.current, 1, kCurrentMarketRows, catalogue, ticket);
  if (number) FillMarketList(page.nextMarketList, answer.next, *number, kNextMarketRows, catalogue, ticket);
}

void ReadMarket(ui::MarketPage& page, MarketState& market, const gamedata::CardCatalogue& catalogue) {
  const MarketAnswer answer = ReadMarketAnswer(text::Utf8ToGb18030(transport::Fetch(MarketUrl())));
  ShowMarket(page, answer, catalogue);
  page.marketTimer.SetInterval(kTimerIntervalMs);
  market.marketCountdown = answer.countdown;
}

void MarketTick(ui::MarketPage& page, MarketState& market, const gamedata::CardCatalogue& catalogue) {
  // A countdown below 0 (a negative "time" from the service) would never reach 0 and the market
  // would never be read again; it is restarted like a missing one.
  if (market.marketCountdown <= 0) {
    market.marketCountdown = kCountdownWhenUnknown;
  } else {
    --market.marketCountdown;
  }
  ShowCountdown(page, market.marketCountdown);
  if (market.marketCountdown != 0) return;
  ReadMarket(page, market, catalogue);
  market.marketCountdown = kCountdownAfterTickRead;
}

void ArmExchange(ui::MarketPage& page, MarketState& market) {
  market.exchangeTarget = SelectedTarget(page.marketList, MarketColumn::kCardId, MarketColumn::kThemeId);
  market.exchangeArmed = true;
  runtime::ShowMessage(Gb("请选择需要交换的卡片"), "");
}

void ExchangeCard(ui::BoxesPage& boxes, MarketState& market, gamedata::GameContext& context) {
  if (!market.exchangeArmed) return;
  const ui::ListView& box = boxes.exchangeBoxList;
  const int row = box.SelectedRow();
  const std::string answer = transport::GameRequest(
      transport::endpoint::kMarketExchange,
      ExchangeBody(box.Cell(row, BoxColumn::kCardId), box.Cell(row, BoxColumn::kSlot), market.exchangeTarget));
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
  market.exchangeTarget = SelectedTarget(purchase.purchaseList, PurchaseColumn::kCardId, PurchaseColumn::kThemeId);
  if (context.state.exchangeBoxFull != BoxFull::kNo) return;
  // A copy: a handler running inside the purchase may choose another target meanwhile.
  const ExchangeTarget target = market.exchangeTarget;
  (void)BuyCard(context, target.themeId, target.cardId);
}

}  // namespace tallowby::market
