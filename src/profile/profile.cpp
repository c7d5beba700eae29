// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/profile.h"

#include <optional>
#include <vector>

#include "gamedata/action_answer.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/level_table.h"
#include "gamedata/list_sort.h"
#include "runtime/pending_events.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/fill_ticket.h"
#include "ui/pages/analysis_page.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/info_page.h"

namespace tallowby::gamedata {
namespace {

using text::Decimal;
using text::Gb;
using ui::BoxColumn;
using ui::BoxIndexColumn;

// The window's events run once for each card element the reading walked over. False once a
// refresh run in them has started a newer fill.
bool EventsPerElementRead(const std::vector<BoxCard>& cards, const ui::FillTicket& ticket) {
  for (std::size_t i = 0; i < cards.size(); ++i) {
    runtime::ProcessPendingEvents();
    if (ticket.Superseded()) return false;
  }
  return true;
}

BoxSlot SlotOf(const BoxCard& card, const CardCatalogue& catalogue) {
  const std::int64_t themeId = IsEmptySlot(card.id) ? 0 : text::ToInt64(catalogue.Card(card.id).themeId);
  return {card.slot, card.id, themeId, card.status, card.lockTime};
}

// Fills one box list, and `rows` with it, and returns the number of occupied slots; nothing once
// a newer fill has taken over (it shows the newer answer in full).
std::optional<std::int64_t> FillBoxList(ui::ListView& list, std::vector<BoxSlot>& rows, const std::vector<BoxCard>& cards,
                                        const CardCatalogue& catalogue, const ui::FillTicket& ticket) {
  std::int64_t occupied = 0;
  for (const BoxCard& card : cards) {
    const int row = list.AppendRow(Decimal(card.slot));
    // Until its cells are set the row shows its slot and no card, and so does its typed row.
    rows.push_back({card.slot});
    if (IsEmptySlot(card.id)) {
      list.SetCell(row, BoxColumn::kName, Gb("空"));
      rows.back() = SlotOf(card, catalogue);
      continue;
    }
    runtime::ProcessPendingEvents();
    if (ticket.Superseded()) return std::nullopt;
    const CardInfo& info = catalogue.Card(card.id);
    list.SetCell(row, BoxColumn::kName, info.name);
    list.SetCell(row, BoxColumn::kPrice, info.price);
    list.SetCell(row, BoxColumn::kThemeName, catalogue.ThemeNameOf(info));
    list.SetCell(row, BoxColumn::kCardId, Decimal(card.id));
    list.SetCell(row, BoxColumn::kThemeId, info.themeId);
    rows.back() = SlotOf(card, catalogue);
    ++occupied;
  }
  return occupied;
}

void AppendIndexRows(ui::ListView& list, const std::vector<BoxCard>& cards, const char* box,
                     const CardCatalogue& catalogue) {
  for (const BoxCard& card : cards) {
    const int row = list.AppendRow(Decimal(card.slot));
    if (IsEmptySlot(card.id)) {
      for (int column : {BoxIndexColumn::kName, BoxIndexColumn::kCardId, BoxIndexColumn::kThemeId}) {
        list.SetCell(row, column, Gb("空"));
      }
    } else {
      const CardInfo& info = catalogue.Card(card.id);
      list.SetCell(row, BoxIndexColumn::kName, info.name);
      list.SetCell(row, BoxIndexColumn::kCardId, Decimal(card.id));
      list.SetCell(row, BoxIndexColumn::kThemeId, info.themeId);
    }
    list.SetCell(row, BoxIndexColumn::kBox, box);
  }
}

std::vector<BoxSlot> SlotsOf(const std::vector<BoxCard>& cards, const CardCatalogue& catalogue) {
  std::vector<BoxSlot> slots;
  slots.reserve(cards.size());
  for (const BoxCard& card : cards) slots.push_back(SlotOf(card, catalogue));
  return slots;
}

std::string ProfileBody(const GameState& state, bool withR) {
  std::string body = "opuin=" + transport::FormEncode(state.session.qq) + "&field=1&code=";
  if (withR) body += "&r=";
  return body;
}

void ShowLabels(ui::InfoPage& info, const GameState& state) {
  const UserProfile& p = state.profile;
  info.nickLabel.SetCaption(p.nick + "(" + state.session.qq + ")");
  info.moneyLabel.SetCaption(Decimal(p.money));
  info.expLabel.SetCaption(ExperienceText(p.exp));
  info.levelLabel.SetCaption(Decimal(p.lv));
  info.exchangeBoxLabel.SetCaption(Decimal(state.exchangeBoxCount) + "/" + Decimal(p.slotnu));
  info.safeBoxLabel.SetCaption(Decimal(state.safeBoxCount) + "/" + Decimal(p.coffernu));
  info.drawButton.SetCaption(Gb("抽卡数：") + Decimal(p.randchance));
}

}  // namespace

void ShowProfile(const ProfilePages& pages, const ProfileAnswer& answer, GameState& state,
                 const CardCatalogue& catalogue) {
  ui::ListView& exchangeBox = pages.boxes.exchangeBoxList;
  ui::ListView& safeBox = pages.safeBox.safeBoxList;
  const ui::FillTicket ticket(&exchangeBox);
  safeBox.DeleteAllRows();
  exchangeBox.DeleteAllRows();
  state.boxRows = {};
  // The draws left change together with the draw button's caption, once the fill is complete:
  // a draw started meanwhile goes by what the button shows.
  const std::int64_t drawsShown = state.profile.randchance;
  state.profile = answer.profile;
  state.profile.randchance = drawsShown;
  state.boxes = {true, SlotsOf(answer.exchangeBox, catalogue), SlotsOf(answer.safeBox, catalogue)};
  if (!EventsPerElementRead(answer.exchangeBox, ticket)) return;
  const auto exchangeCount = FillBoxList(exchangeBox, state.boxRows.exchange, answer.exchangeBox, catalogue, ticket);
  if (!exchangeCount) return;
  state.exchangeBoxCount = *exchangeCount;
  if (!EventsPerElementRead(answer.safeBox, ticket)) return;
  const auto safeCount = FillBoxList(safeBox, state.boxRows.safe, answer.safeBox, catalogue, ticket);
  if (!safeCount) return;
  state.safeBoxCount = *safeCount;
  ReorderLike(state.boxRows.safe, SortListView(safeBox, BoxColumn::kCardId, SortOrder::Descending));
  ReorderLike(state.boxRows.exchange, SortListView(exchangeBox, BoxColumn::kCardId, SortOrder::Descending));
  state.profile.randchance = answer.profile.randchance;
  ShowLabels(pages.info, state);
  state.exchangeBoxFull = state.profile.slotnu == state.exchangeBoxCount ? BoxFull::kYes : BoxFull::kNo;
}

void RefreshProfile(const ProfilePages& pages, GameContext& context) {
  const std::string answer =
      transport::GameRequest(transport::endpoint::kUserInfoGet, ProfileBody(context.state, true));
  const ProfileAnswer read = ReadProfileAnswer(answer);
  // The service's own error ("服务器忙") and a cut-off answer carry the root too, but neither
  // lists the boxes: shown, they would empty both lists and call an empty box full.
  if (!read.hasRoot || !ReadActionAnswer(answer).Done()) {
    context.log.Append(Gb("[信息]读取帐号信息失败，请检查网络或重新登录。\r\n"));
    // No answer at all is a network fault that the next read may get past; an answer without
    // the root is the service saying the session is gone.
    if (!answer.empty() && !read.hasRoot) context.notices.Raise(NoticeCause::kLoginExpired);
    return;
  }
  context.notices.Clear(NoticeCause::kLoginExpired);
  ShowProfile(pages, read, context.state, context.catalogue);
  context.history->ProfileRead(context.state);
  // A full box alone stops nothing (the next refine may empty it); the notice is raised where
  // work is refused or skipped for it, and cleared once a read shows room.
  if (context.state.exchangeBoxFull == BoxFull::kNo) {
    context.notices.Clear(NoticeCause::kExchangeBoxFull);
    context.exchangeBoxHasRoom.Emit();
  }
}

bool RefreshBoxIndex(ui::AnalysisPage& analysis, GameContext& context) {
  const std::string answer =
      transport::GameRequest(transport::endpoint::kUserInfoGet, ProfileBody(context.state, false));
  if (!ReadActionAnswer(answer).Done()) {
    context.log.Append(Gb("[信息]读取卡片箱失败，") + WhatCameBack(answer) + "\r\n");
    return false;
  }
  const BoxIndexAnswer read = ReadBoxIndexAnswer(answer);
  ui::ListView& list = analysis.boxIndexList;
  const ui::FillTicket ticket(&list);
  if (!EventsPerElementRead(read.exchangeBox, ticket)) return true;
  list.DeleteAllRows();
  AppendIndexRows(list, read.exchangeBox, "0", context.catalogue);
  // The typed boxes hold what the index holds: a newer fill that takes over after the ExchangeBox
  // rows leaves the SafeBox unread here too.
  context.state.boxes = {true, SlotsOf(read.exchangeBox, context.catalogue), {}};
  if (!EventsPerElementRead(read.safeBox, ticket)) return true;
  AppendIndexRows(list, read.safeBox, "1", context.catalogue);
  context.state.boxes.safe = SlotsOf(read.safeBox, context.catalogue);
  return true;
}

}  // namespace tallowby::gamedata
