/*
 * Requests the account's profile and turns the answer into stored values, labels and box lists.
 * The text of one box is cut out of the answer first, then scanned element by element into slot
 * and id pairs, which the fill functions look up in the catalogue and append as rows. The full
 * refresh stores the profile and the counts of occupied slots in the game state before it writes
 * the labels that show them. The index refresh makes its own request and touches only the index
 * list. Window events can run while a box is read or filled.
 */
#include "gamedata/profile.h"

#include <vector>

#include "gamedata/activity_log.h"
#include "gamedata/level_table.h"
#include "gamedata/list_sort.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "runtime/pending_events.h"

namespace tallowby::gamedata {
namespace {

using text::Decimal;
using text::Gb;

// Both ids mean that the slot holds no card, so neither may reach the catalogue or the count of
// occupied slots.
bool IsEmptySlot(std::int64_t id) { return id == 0 || id == -1; }

// Counted from the first character of the opening tag, not from its end: with the tag found at
// 100, the exchange group's text starts at 155 and the safe group's at 144.
constexpr int kExchangeGroupOffset = 55;
constexpr int kSafeGroupOffset = 44;

// The group of one box: from a fixed offset past its opening tag up to its closing tag.
std::string GroupText(std::string_view answer, Box box) {
  const bool exchange = box == Box::Exchange;
  const int g = text::Find(answer, exchange ? "<cardGroup location=\"0\"" : "<cardGroup location=\"1\"");
  if (g == text::kNotFound) return {};
  // Searched from the opening tag on, so the closing tag of a group further up in the answer is
  // not taken for this one's. A missing tag of either kind gives an empty text, and so a box
  // without slots.
  const int c = text::Find(answer, "</cardGroup>", g);
  if (c == text::kNotFound) return {};
  return text::Between(answer, g + (exchange ? kExchangeGroupOffset : kSafeGroupOffset), c);
}

// Fills one box list and returns the number of occupied slots.
std::int64_t FillBoxList(ui::ListView& list, const std::vector<BoxCard>& cards, const CardCatalogue& catalogue) {
  std::int64_t occupied = 0;
  for (const BoxCard& card : cards) {
    const int row = list.AppendRow(Decimal(card.slot));
    // An empty slot keeps its row but leaves the id column blank. SortListView reads a blank cell
    // as 0, so the descending sort puts these rows below the cards with positive ids.
    if (IsEmptySlot(card.id)) {
      list.SetCell(row, 1, Gb("空"));
      continue;
    }
    runtime::ProcessPendingEvents();
    const CardInfo& info = catalogue.Card(card.id);
    list.SetCell(row, 1, info.name);
    list.SetCell(row, 2, info.price);
    list.SetCell(row, 3, catalogue.ThemeNameOf(info));
    list.SetCell(row, 4, Decimal(card.id));
    list.SetCell(row, 5, info.themeId);
    ++occupied;
  }
  return occupied;
}

// Appends without clearing, so that the rows of two boxes can stand one after the other in the
// same list. The last column is written for empty slots too, as it alone tells which box a row
// belongs to.
void AppendIndexRows(ui::ListView& list, const std::vector<BoxCard>& cards, const char* box,
                     const CardCatalogue& catalogue) {
  for (const BoxCard& card : cards) {
    const int row = list.AppendRow(Decimal(card.slot));
    if (IsEmptySlot(card.id)) {
      for (int column = 1; column <= 3; ++column) list.SetCell(row, column, Gb("空"));
    } else {
      const CardInfo& info = catalogue.Card(card.id);
      list.SetCell(row, 1, info.name);
      list.SetCell(row, 2, Decimal(card.id));
      list.SetCell(row, 3, info.themeId);
    }
    list.SetCell(row, 4, box);
  }
}

// The account is form-encoded so that a character such as & in it cannot start a new field.
std::string ProfileBody(const GameState& state, bool withR) {
  std::string body = "opuin=" + transport::FormEncode(state.session.qq) + "&field=1&code=";
  if (withR) body += "&r=";
  return body;
}

}  // namespace

UserProfile ReadProfileValues(std::string_view answer) {
  UserProfile p;
  p.nick = DecodeHexEntities(AttributeValue(answer, "nick"));
  p.lv = text::ToInt64(AttributeValue(answer, "lv"));
  p.sex = AttributeValue(answer, "sex");
  p.money = text::ToInt64(AttributeValue(answer, "money"));
  p.exp = text::ToInt64(AttributeValue(answer, "exp"));
  p.slotnu = text::ToInt64(AttributeValue(answer, "slotnu"));
  p.coffernu = text::ToInt64(AttributeValue(answer, "coffernu"));
  p.randchance = text::ToInt64(AttributeValue(answer, "randchance"));
  return p;
}

std::vector<BoxCard> ReadBoxGroup(std::string_view answer, Box box, std::string_view elementMarker) {
  const std::string group = GroupText(answer, box);
  std::vector<BoxCard> cards;
  int q = text::FindNoCase(group, elementMarker);
  while (q != text::kNotFound) {
    runtime::ProcessPendingEvents();
    // One past the match, so the next search cannot find the same element again: a marker at 0 is
    // followed by a search from 1. The attributes are also read from here, not from the start of
    // the group.
    const int s = q + 1;
    cards.push_back({text::ToInt64(AttributeValue(group, "slot", s, true)),
                     text::ToInt64(AttributeValue(group, "id", s, true))});
    q = text::FindNoCase(group, elementMarker, s);
  }
  return cards;
}

void RefreshProfile(ui::MainWindow& window, GameState& state, const CardCatalogue& catalogue) {
  const std::string answer = transport::GameRequest(transport::endpoint::kUserInfoGet, ProfileBody(state, true));
  // Checked before anything is deleted or stored, so a failed read leaves the old lists, labels
  // and counts standing.
  if (text::Find(answer, "<QQHOME") == text::kNotFound) {
    AppendActivity(window, Gb("[信息]读取帐号信息失败，请检查网络或重新登录。\r\n"));
    return;
  }
  window.safeBoxList.DeleteAllRows();
  window.exchangeBoxList.DeleteAllRows();

  state.profile = ReadProfileValues(answer);
  const UserProfile& p = state.profile;

  state.exchangeBoxCount = FillBoxList(window.exchangeBoxList, ReadBoxGroup(answer, Box::Exchange), catalogue);
  state.safeBoxCount = FillBoxList(window.safeBoxList, ReadBoxGroup(answer, Box::Safe), catalogue);

  // Column 4 holds the card id that FillBoxList wrote. The counts were taken during the fill, so
  // the sort has no effect on them.
  SortListView(window.safeBoxList, 4, SortOrder::Descending);
  SortListView(window.exchangeBoxList, 4, SortOrder::Descending);

  window.nickLabel.SetCaption(p.nick + "(" + state.session.qq + ")");
  window.moneyLabel.SetCaption(Decimal(p.money));
  window.expLabel.SetCaption(ExperienceText(p.exp));
  window.levelLabel.SetCaption(Decimal(p.lv));
  window.exchangeBoxLabel.SetCaption(Decimal(state.exchangeBoxCount) + "/" + Decimal(p.slotnu));
  window.safeBoxLabel.SetCaption(Decimal(state.safeBoxCount) + "/" + Decimal(p.coffernu));
  window.drawButton.SetCaption(Gb("抽卡数：") + Decimal(p.randchance));
  state.exchangeBoxFull = p.slotnu == state.exchangeBoxCount ? "1" : "0";
}

void RefreshBoxIndex(ui::MainWindow& window, const GameState& state, const CardCatalogue& catalogue) {
  const std::string answer = transport::GameRequest(transport::endpoint::kUserInfoGet, ProfileBody(state, false));
  const auto exchangeCards = ReadBoxGroup(answer, Box::Exchange, "<card slot");
  // Cleared once, before the first box: the second box is appended below the rows of the first.
  window.boxIndexList.DeleteAllRows();
  AppendIndexRows(window.boxIndexList, exchangeCards, "0", catalogue);
  const auto safeCards = ReadBoxGroup(answer, Box::Safe, "<card slot");
  AppendIndexRows(window.boxIndexList, safeCards, "1", catalogue);
}

}  // namespace tallowby::gamedata
