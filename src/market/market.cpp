#include "market/market.h"

#include <limits>
#include <string_view>

#include "gamedata/activity_log.h"
#include "gamedata/list_sort.h"
#include "gamedata/profile.h"
#include "market/market_answer.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"

namespace tallowby::market {
namespace {

using text::Gb;
using transport::FormEncode;

constexpr int kTimerIntervalMs = 1000;
constexpr int kNoRowLimit = std::numeric_limits<int>::max();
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
  list.SetCell(row, kNameColumn, card.name);
  list.SetCell(row, kPriceColumn, card.price);
  list.SetCell(row, kThemeNameColumn, catalogue.ThemeNameOf(card));
  list.SetCell(row, kIdColumn, cardId);
  list.SetCell(row, kThemeIdColumn, card.themeId);
}

// Appends the cards numbered on from `number`; returns the number after the last row added.
int FillMarketList(ui::ListView& list, const std::vector<std::string>& cardIds, int number, int rowLimit,
                   const gamedata::CardCatalogue& catalogue) {
  for (const std::string& cardId : cardIds) {
    runtime::ProcessPendingEvents();
    if (list.RowCount() >= rowLimit) break;
    AppendMarketRow(list, number++, cardId, catalogue);
  }
  gamedata::SortListView(list, kThemeIdColumn, gamedata::SortOrder::Ascending);
  return number;
}

void ShowCountdown(ui::MainWindow& window, std::int64_t seconds) {
  const std::string caption = Gb("距离下次卡片更新还有") + text::Decimal(seconds) + Gb("秒");
  window.marketCountdown.SetCaption(caption);
  window.nextMarketCountdown.SetCaption(caption);
}

std::string ExchangeBody(const std::string& ownCardId, const std::string& slot, const ExchangeTarget& target) {
  return "src=" + FormEncode(ownCardId) + "&dest=" + FormEncode(target.cardId) + "&slot=" + FormEncode(slot) +
         "&theme=" + FormEncode(target.themeId) + "&lctn=0";
}

ExchangeTarget SelectedTarget(const ui::ListView& list) {
  const int row = list.SelectedRow();
  return {list.Cell(row, kIdColumn), list.Cell(row, kThemeIdColumn)};
}

}  // namespace

void ReadMarket(ui::MainWindow& window, MarketState& market, const gamedata::CardCatalogue& catalogue) {
  const MarketAnswer answer = ReadMarketAnswer(text::Utf8ToGb18030(transport::Fetch(MarketUrl())));
  window.marketList.DeleteAllRows();
  window.nextMarketList.DeleteAllRows();
  const int number = FillMarketList(window.marketList, answer.current, 1, kCurrentMarketRows, catalogue);
  FillMarketList(window.nextMarketList, answer.next, number, kNoRowLimit, catalogue);
  window.marketTimer.SetInterval(kTimerIntervalMs);
  market.marketCountdown = answer.countdown;
}

void MarketTick(ui::MainWindow& window, MarketState& market, const gamedata::CardCatalogue& catalogue) {
  // A countdown below 0 (a negative "time" from the service) would never reach 0 and the market
  // would never be read again; it is restarted like a missing one.
  if (market.marketCountdown <= 0) {
    market.marketCountdown = kCountdownWhenUnknown;
  } else {
    --market.marketCountdown;
  }
  ShowCountdown(window, market.marketCountdown);
  if (market.marketCountdown != 0) return;
  ReadMarket(window, market, catalogue);
  market.marketCountdown = kCountdownAfterTickRead;
}

void ArmExchange(ui::MainWindow& window, MarketState& market) {
  market.exchangeTarget = SelectedTarget(window.marketList);
  market.exchangeArmed = true;
  runtime::ShowMessage(Gb("请选择需要交换的卡片"), "");
}

void ExchangeCard(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                  const gamedata::CardCatalogue& catalogue) {
  if (!market.exchangeArmed) return;
  const ui::ListView& box = window.exchangeBoxList;
  const int row = box.SelectedRow();
  const std::string answer = transport::GameRequest(
      transport::endpoint::kMarketExchange, ExchangeBody(box.Cell(row, kIdColumn), box.Cell(row, 0), market.exchangeTarget));
  if (answer.size() == kExchangeNotInMarketLength) {
    gamedata::AppendActivity(window, Gb("[市场换卡]由于系统数据提供随机40条，请点前面20个或后面20个卡品。\r\n"));
    market.exchangeTarget = {};
  } else if (answer.size() == kExchangeDoneLength) {
    gamedata::AppendActivity(window, Gb("[市场换卡]交换成功\r\n"));
    gamedata::RefreshProfile(window, state, catalogue);
    market.exchangeTarget = {};
  }
  market.exchangeArmed = false;
}

std::string BuyCard(ui::MainWindow& window, gamedata::GameState& state, const std::string& themeId,
                    const std::string& cardId, const gamedata::CardCatalogue& catalogue) {
  if (state.exchangeBoxFull == "1") return "0";
  const std::string answer = transport::GameRequest(transport::endpoint::kMarketBuy,
                                                    "theme_id=" + FormEncode(themeId) + "&card_id=" + FormEncode(cardId));
  if (answer.size() == kBuyDoneLength) {
    const std::string& name = catalogue.Card(text::ToInt64(cardId)).name;
    gamedata::AppendActivity(window, Gb("[购卡]你成功购买【") + name + Gb("】魔法卡片\r\n"));
    gamedata::RefreshProfile(window, state, catalogue);
    // The purchase itself proves there was room; the flag is not taken from the refresh.
    state.exchangeBoxFull = "0";
    return "1";
  }
  if (answer.size() == kBuyBoxFullLength) {
    gamedata::AppendActivity(window, Gb("[购卡失败]您的换卡箱满了。\r\n"));
    state.exchangeBoxFull = "1";
  }
  return "0";
}

void BuySelected(ui::MainWindow& window, gamedata::GameState& state, MarketState& market,
                 const gamedata::CardCatalogue& catalogue) {
  market.exchangeTarget = SelectedTarget(window.purchaseList);
  if (state.exchangeBoxFull != "0") return;
  // A copy: a handler running inside the purchase may choose another target meanwhile.
  const ExchangeTarget target = market.exchangeTarget;
  BuyCard(window, state, target.themeId, target.cardId, catalogue);
}

}  // namespace tallowby::market
