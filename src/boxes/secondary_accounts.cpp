// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/secondary_accounts.h"

#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "profile/profile_answer.h"
#include "runtime/pending_events.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {
namespace {

using text::Gb;
using ui::SecondaryColumn;

// A QQ number: decimal digits only, not 0, small enough for the service's numbers.
bool IsQqNumber(std::string_view piece) {
  // Eighteen digits always fit a signed 64-bit number, whose largest value has nineteen, so the
  // conversion below cannot overflow.
  if (piece.empty() || piece.size() > 18) return false;
  for (const char c : piece) {
    if (c < '0' || c > '9') return false;
  }
  // Catches pieces such as "000", which pass the digit test but name no account.
  return text::ToInt64(piece) != 0;
}

}  // namespace

// Reads the accounts one after another, one request each, all into the same list. With the setting
// "12, ,abc,34", 12 is read, the blank is passed over silently, abc gets a log line and 34 is
// still read.
void RefreshSecondaryAccounts(ui::SecondaryAccountsPage& page, gamedata::GameContext& context) {
  const std::vector<std::string> pieces = text::Split(context.Setting(settings::keys::kSecondaryAccounts), ",");
  ui::ListView& list = page.secondaryList;
  list.DeleteAllRows();
  // One ticket covers the whole refresh, not one account, so a later fill stops all the accounts
  // still to come.
  const ui::FillTicket ticket(&list);
  for (const std::string& rawPiece : pieces) {
    const std::string piece = text::Trim(rawPiece);
    if (piece.empty()) continue;
    if (!IsQqNumber(piece)) {
      context.log.Append(Gb("[小号]指定小号中的“") + piece + Gb("”不是QQ号码，已跳过。\r\n"));
      continue;
    }
    // Ends the whole refresh, not just this account: going on would mix this refresh's rows into
    // the list of the later fill.
    if (!ReadSecondaryAccount(page, text::ToInt64(piece), context, ticket)) return;
  }
}

bool ReadSecondaryAccount(ui::SecondaryAccountsPage& page, std::int64_t qq, gamedata::GameContext& context,
                          const ui::FillTicket& ticket) {
  const std::string answer =
      transport::GameRequest(transport::endpoint::kUserInfoGet, "opuin=" + text::Decimal(qq) + "&field=1&code=");
  // Window events can run inside the request, so another fill may own the list by now. For an
  // answer without cards this is the only check, as the loop in ShowSecondaryCards never runs.
  if (ticket.Superseded()) return false;
  return ShowSecondaryCards(page.secondaryList, qq, ReadSecondaryAnswer(answer), context.catalogue, ticket);
}

bool ShowSecondaryCards(ui::ListView& list, std::int64_t qq, const SecondaryAnswer& answer,
                        const gamedata::CardCatalogue& catalogue, const ui::FillTicket& ticket) {
  // The restriction belongs to the whole ExchangeBox, so it is worked out once and repeated in
  // each row.
  const std::string restriction = ExchangeRestrictionText(answer.exch, catalogue);
  const std::string owner = text::Decimal(qq);
  for (const SecondaryCard& card : answer.cards) {
    runtime::ProcessPendingEvents();
    // Must follow the event processing and come before the row is added, because a handler run
    // there may have started a new fill.
    if (ticket.Superseded()) return false;
    if (gamedata::IsEmptySlot(card.id)) continue;
    const gamedata::CardInfo& info = catalogue.Card(card.id);
    // No events are processed between here and the last cell, so the row number stays valid while
    // the row is filled.
    const int row = list.AppendRow(text::Decimal(card.slot));
    list.SetCell(row, SecondaryColumn::kName, info.name);
    list.SetCell(row, SecondaryColumn::kPrice, info.price);
    list.SetCell(row, SecondaryColumn::kThemeName, catalogue.ThemeNameOf(info));
    list.SetCell(row, SecondaryColumn::kFriendQq, owner);
    list.SetCell(row, SecondaryColumn::kRestriction, restriction);
  }
  return true;
}

}  // namespace tallowby::boxes
