// SPDX-License-Identifier: GPL-3.0-or-later
// Moving, selling and drawing cards and reading secondary accounts through the window's menus and
// buttons, against the real local game service after a real login. After each step the service's
// own view of the accounts is checked: no card or coin appears or vanishes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/history_sink.h"
#include "profile/profile_answer.h"
#include "settings/settings_file.h"
#include "support/client_fixture.h"
#include "support/service_support.h"
#include "text/text.h"

namespace tallowby::boxes {
namespace {

using text::Gb;
using ui::BoxColumn;

// Works the client's window against the running service and compares the result with what a second
// login reads there. A test puts cards into slots through the control calls, refreshes the profile
// so that the lists show them, selects a row, chooses a menu item or button, and then takes the
// service's holdings again to compare slots, cards and coins with the copy taken before. A card
// changed by a control call reaches the lists only with the next profile read; some tests use that
// gap to let the list and the service disagree.
constexpr std::int64_t kOwn = 10001;

// An account as the service holds it: its coins, draws and the cards of both boxes.
struct Holdings {
  std::int64_t money = 0;
  std::int64_t draws = 0;
  std::map<int, int> exchangeBox;  // slot -> card id
  std::map<int, int> safeBox;

  // Merges both boxes and drops the slots, so a move leaves the result equal while a lost or added
  // card changes it. A multiset is needed because the same card may lie in several slots.
  std::multiset<int> Cards() const {
    std::multiset<int> cards;
    for (const auto& box : {exchangeBox, safeBox}) {
      for (const auto& [slot, id] : box) cards.insert(id);
    }
    return cards;
  }
};

// Logs the client in as kOwn and a separate peer as 90009. The checks go through that peer, so
// they don't depend on the lists or the state of the client under test.
class BoxesService : public e2e::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    app::Client& client = NewClient();
    // The script must be set before RunCreationSequence, since the client logs in during that
    // call.
    loginScript = TypeLogin(std::to_string(kOwn), "secret", e2e::kCode);
    ASSERT_TRUE(client.RunCreationSequence());
    // Both pointers are borrowed from the client and are valid only as long as it lives.
    window_ = &client.Window();
    context_ = &client.Context();
    observer_ = std::make_unique<server::testing::Peer>(server_->Port());
    ASSERT_TRUE(observer_->Login(90009, "observer"));
    // The client read its profile at login, with the starting cards still there; the refresh after
    // this call brings the lists in line with the emptied boxes.
    EmptyBoxes(kOwn);
    context_->refresh.Profile();
  }

  // New accounts start with a few cards; the cases start from empty boxes.
  void EmptyBoxes(std::int64_t qq) {
    // The slots are read once, before the first one is cleared, and both loops walk this copy.
    // Card id 0 is what empties a slot.
    const Holdings holdings = ServiceHoldings(qq);
    for (const auto& [slot, id] : holdings.exchangeBox) Put(qq, 0, slot, 0);
    for (const auto& [slot, id] : holdings.safeBox) Put(qq, 1, slot, 0);
  }

  // Asks for the profile of any account by its opuin and parses it with the client's own reader.
  // Slots whose id is 0 or less are left out, so a missing key means an empty slot and two
  // holdings compare equal only when the same slots hold the same cards.
  Holdings ServiceHoldings(std::int64_t qq) {
    const gamedata::ProfileAnswer read = gamedata::ReadProfileAnswer(
        observer_->Gb("/cgi-bin/card_user_infoget", "opuin=" + std::to_string(qq) + "&field=1&code=&r="));
    EXPECT_TRUE(read.hasRoot);
    Holdings holdings{read.profile.money, read.profile.randchance, {}, {}};
    for (const auto& card : read.exchangeBox) {
      if (card.id > 0) holdings.exchangeBox[static_cast<int>(card.slot)] = static_cast<int>(card.id);
    }
    for (const auto& card : read.safeBox) {
      if (card.id > 0) holdings.safeBox[static_cast<int>(card.slot)] = static_cast<int>(card.id);
    }
    return holdings;
  }

  // Box 0 is the ExchangeBox and box 1 the SafeBox; id 0 clears the slot. The client isn't told,
  // so a profile refresh has to follow before a test selects the card in a list. A failed
  // ASSERT_TRUE leaves only this helper, and the test runs on.
  void Put(std::int64_t qq, int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", "qq=" + std::to_string(qq) + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }

  // Row and slot numbers differ because the lists are sorted by card id. Returns -1 when no row
  // shows the slot.
  static int RowOfSlot(const ui::ListView& list, int slot) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.Cell(row, BoxColumn::kSlot) == std::to_string(slot)) return row;
    }
    return -1;
  }

  // Gives the slot number of the first row without a card id, in list order, which need not be the
  // lowest empty slot; -1 when the box is full.
  static int FirstEmptySlot(const ui::ListView& list) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.Cell(row, BoxColumn::kCardId).empty()) return std::stoi(list.Cell(row, BoxColumn::kSlot));
    }
    return -1;
  }

  // The row of `list` whose card id is `id`; -1 when none.
  static int RowOfCard(const ui::ListView& list, int id) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.Cell(row, BoxColumn::kCardId) == std::to_string(id)) return row;
    }
    return -1;
  }

  // The log is kept in GBK, so text to look for has to go through Gb first, as the callers of
  // LogHas do.
  std::string Log() const { return window_->info.activityLog.Text(); }
  bool LogHas(const std::string& gbk) const { return Log().find(gbk) != std::string::npos; }

  const gamedata::CardInfo& Card(int id) const { return context_->catalogue.Card(id); }

  ui::MainWindow* window_ = nullptr;
  gamedata::GameContext* context_ = nullptr;
  std::unique_ptr<server::testing::Peer> observer_;
};

TEST_F(BoxesService, ACardMovesEachWayAndBothBoxesAreReadAgain) {
  // Card 7 starts in SafeBox slot 3 and card 12 in ExchangeBox slot 0, so each direction has one
  // card that can be told apart by its id.
  Put(kOwn, 1, 3, 7);
  Put(kOwn, 0, 0, 12);
  context_->refresh.Profile();
  const Holdings before = ServiceHoldings(kOwn);

  ui::ListView& safeBox = window_->safeBox.safeBoxList;
  ui::ListView& exchangeBox = window_->boxes.exchangeBoxList;
  // The destination is the first empty row in list order (the lists are sorted by card id).
  const int destination = FirstEmptySlot(exchangeBox);
  safeBox.Select(RowOfCard(safeBox, 7));
  window_->safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
  Holdings after = ServiceHoldings(kOwn);
  EXPECT_EQ(after.exchangeBox, (std::map<int, int>{{0, 12}, {destination, 7}}));
  EXPECT_TRUE(after.safeBox.empty());
  EXPECT_EQ(RowOfCard(safeBox, 7), -1) << "the SafeBox list was read again";
  ASSERT_GE(RowOfCard(exchangeBox, 7), 0) << "the ExchangeBox list was read again";
  EXPECT_EQ(exchangeBox.Cell(RowOfCard(exchangeBox, 7), BoxColumn::kSlot), std::to_string(destination));

  // Taken only now, because the first move had the list filled anew and an earlier row order no
  // longer holds.
  const int safeDestination = FirstEmptySlot(safeBox);
  exchangeBox.Select(RowOfCard(exchangeBox, 12));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kMoveToSafeBox);
  after = ServiceHoldings(kOwn);
  EXPECT_EQ(after.exchangeBox, (std::map<int, int>{{destination, 7}}));
  EXPECT_EQ(after.safeBox, (std::map<int, int>{{safeDestination, 12}}));
  EXPECT_GE(RowOfCard(safeBox, 12), 0);
  EXPECT_EQ(RowOfCard(exchangeBox, 12), -1);

  // After both moves the two boxes together still hold exactly cards 7 and 12.
  EXPECT_EQ(after.Cards(), before.Cards());
  EXPECT_EQ(after.money, before.money);
}

TEST_F(BoxesService, AFullDestinationGetsNothing) {
  // The slot count comes from the profile, so the loop fills slots 0 to slots - 1 with cards 10,
  // 11 and so on and leaves no empty row whatever the size of the box.
  const int slots = static_cast<int>(context_->state.profile.slotnu);
  for (int slot = 0; slot < slots; ++slot) Put(kOwn, 0, slot, 10 + slot);
  Put(kOwn, 1, 0, 7);
  context_->refresh.Profile();
  const Holdings before = ServiceHoldings(kOwn);
  const std::string logBefore = Log();
  window_->safeBox.safeBoxList.Select(RowOfCard(window_->safeBox.safeBoxList, 7));
  window_->safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
  const Holdings after = ServiceHoldings(kOwn);
  EXPECT_EQ(after.exchangeBox, before.exchangeBox);
  EXPECT_EQ(after.safeBox, before.safeBox);
  EXPECT_EQ(Log(), logBefore) << "nothing is logged";
  // Filled slots sort before empty ones, so the only card of the SafeBox is still in row 0.
  EXPECT_EQ(window_->safeBox.safeBoxList.Cell(0, BoxColumn::kCardId), "7");
}

TEST_F(BoxesService, ASoldCardPaysAndIsLogged) {
  Put(kOwn, 0, 2, 15);
  context_->refresh.Profile();
  const Holdings before = ServiceHoldings(kOwn);
  ui::ListView& exchangeBox = window_->boxes.exchangeBoxList;
  exchangeBox.Select(RowOfCard(exchangeBox, 15));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);

  const Holdings after = ServiceHoldings(kOwn);
  EXPECT_FALSE(after.exchangeBox.contains(2));
  // The catalogue keeps prices as text, hence the conversion before adding.
  EXPECT_EQ(after.money, before.money + text::ToInt64(Card(15).price)) << "the service pays the card's price";
  EXPECT_TRUE(LogHas(Gb("[卖卡]卖掉【") + Card(15).name + Gb("】卡片获得") + Card(15).price + Gb("金币\r\n")));
  EXPECT_EQ(RowOfCard(exchangeBox, 15), -1);
  EXPECT_EQ(window_->info.moneyLabel.Caption(), text::Decimal(after.money));
  std::multiset<int> expected = before.Cards();
  // Erasing through the iterator takes out one copy; erasing by the value 15 would drop every copy
  // and hide the loss of a second one.
  expected.erase(expected.find(15));
  EXPECT_EQ(after.Cards(), expected);

  // The same slot again: the list shows it empty now, so nothing is sent.
  const std::string logBefore = window_->info.activityLog.Text();
  // The sold card can't be found by its id any more, so the row is chosen by its slot number.
  exchangeBox.Select(RowOfSlot(exchangeBox, 2));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  EXPECT_EQ(window_->info.activityLog.Text(), logBefore);

  // A card the list still shows but the service no longer holds: the service says so.
  Put(kOwn, 0, 4, 15);
  context_->refresh.Profile();
  // Emptied after the client's last read: the list still offers card 15 in slot 4, and the sale is
  // sent for a slot the service finds empty.
  Put(kOwn, 0, 4, 0);
  exchangeBox.Select(RowOfSlot(exchangeBox, 4));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  EXPECT_TRUE(LogHas(Gb("[卖卡]找不到相应的记录。\r\n")));
  EXPECT_EQ(ServiceHoldings(kOwn).money, after.money);
}

// Keeps every fact the operations report for the history.
struct RecordingSink : gamedata::HistorySink {
  void Traded(const gamedata::TradeFact& fact) override {
    // Each fact becomes one string in order of arrival, with kind, card id and, for trades, coins,
    // so a test can compare the whole history at once.
    facts.push_back((fact.sale ? "sale " : "purchase ") + std::to_string(fact.cardId) + " " + std::to_string(fact.coins));
  }
  void Moved(const gamedata::MoveFact& fact) override {
    facts.push_back((fact.toSafeBox ? "to safe " : "to exchange ") + std::to_string(fact.cardId));
  }
  void Drawn(std::int32_t cardId) override { facts.push_back("draw " + std::to_string(cardId)); }
  std::vector<std::string> facts;
};

TEST_F(BoxesService, WhatTheServiceCarriedOutIsToldToTheHistory) {
  // The test keeps its own share of the sink, as it reads the facts after the context has been
  // using it.
  auto sink = std::make_shared<RecordingSink>();
  context_->history = sink;
  Put(kOwn, 0, 2, 15);
  Put(kOwn, 0, 3, 16);
  context_->refresh.Profile();
  ui::ListView& exchangeBox = window_->boxes.exchangeBoxList;
  ui::ListView& safeBox = window_->safeBox.safeBoxList;
  exchangeBox.Select(RowOfCard(exchangeBox, 15));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  exchangeBox.Select(RowOfCard(exchangeBox, 16));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kMoveToSafeBox);
  safeBox.Select(RowOfCard(safeBox, 16));
  window_->safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
  // A sale of a card the service no longer holds pays nothing and is no sale.
  Put(kOwn, 0, 4, 17);
  context_->refresh.Profile();
  Put(kOwn, 0, 4, 0);
  exchangeBox.Select(RowOfSlot(exchangeBox, 4));
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  ASSERT_TRUE(Control("/test/randchance", "qq=10001&randchance=1"));
  context_->refresh.Profile();
  window_->info.drawButton.Click();

  const Holdings after = ServiceHoldings(kOwn);
  int drawn = 0;
  for (const auto& [slot, id] : after.exchangeBox) {
    // By now 15 is sold, 17 was taken out and 16 has come back, so a card other than 16 can only
    // be the drawn one.
    if (id != 16) drawn = id;
  }
  // Five operations were tried and four facts are expected: the sale of card 17 must leave none.
  // The comparison also fixes the order.
  EXPECT_EQ(sink->facts, (std::vector<std::string>{"sale 15 " + Card(15).price, "to safe 16", "to exchange 16",
                                                   "draw " + std::to_string(drawn)}));
}

TEST_F(BoxesService, DrawsFillTheFirstEmptySlotsUntilTheyRunOut) {
  Put(kOwn, 0, 0, 12);
  ASSERT_TRUE(Control("/test/randchance", "qq=10001&randchance=2"));
  context_->refresh.Profile();
  const Holdings before = ServiceHoldings(kOwn);

  window_->info.drawButton.Click();
  window_->boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kDraw);
  const Holdings after = ServiceHoldings(kOwn);
  // One card put there and two drawn. Slot 0 was taken, so the draws went to slots 1 and 2.
  ASSERT_EQ(after.exchangeBox.size(), 3u);
  EXPECT_TRUE(after.exchangeBox.contains(1) && after.exchangeBox.contains(2)) << "the first empty slots";
  EXPECT_EQ(after.draws, 0);
  EXPECT_EQ(after.money, before.money);
  for (const int slot : {1, 2}) {
    EXPECT_TRUE(LogHas(Gb("[抽卡]成功抽取【") + Card(after.exchangeBox.at(slot)).name + Gb("】卡片一张\r\n"))) << slot;
  }
  EXPECT_EQ(window_->info.drawButton.Caption(), Gb("抽卡数：0"));

  const std::string logBefore = Log();
  // The third draw has none left to use: it ends in a message box, with no log line and no new
  // card.
  window_->info.drawButton.Click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, Gb("剩余抽卡次数小于1"));
  EXPECT_EQ(Log(), logBefore);
  EXPECT_EQ(ServiceHoldings(kOwn).exchangeBox, after.exchangeBox);
}

TEST_F(BoxesService, TwoSecondaryAccountsCardsWithOwnerAndRestriction) {
  for (const std::int64_t qq : {20002, 30003}) {
    ASSERT_TRUE(Control("/test/account", "qq=" + std::to_string(qq) + "&password=pw"));
    EmptyBoxes(qq);
  }
  Put(20002, 0, 4, 21);
  // Slot 4 is filled before slot 1, yet the expected rows below list slot 1 first.
  Put(20002, 0, 1, 22);
  Put(20002, 1, 0, 23);  // the SafeBox is not listed
  Put(30003, 0, 0, 31);
  // Themes 5 and 6 are named in the restriction and the zeros add nothing. Account 30003 gets no
  // such setting and is expected to show 无限制.
  ASSERT_TRUE(Control("/test/exch", "qq=20002&exch=5,6,0,0"));
  ASSERT_TRUE(context_->WriteSetting(settings::keys::kSecondaryAccounts, "20002,30003"));
  const Holdings before20002 = ServiceHoldings(20002);

  window_->secondary.refreshSecondaryButton.Click();
  const ui::ListView& list = window_->secondary.secondaryList;
  // Cuts the theme name to four bytes of GBK, which is two Chinese characters.
  const auto shortName = [&](int theme) { return text::CharacterPrefix(context_->catalogue.Theme(theme).name, 4); };
  const struct {
    std::string slot;
    int id;
    std::string owner, restriction;
  } expected[] = {
      {"1", 22, "20002", shortName(5) + "," + shortName(6)},
      {"4", 21, "20002", shortName(5) + "," + shortName(6)},
      {"0", 31, "30003", Gb("无限制")},
  };
  ASSERT_EQ(list.RowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const auto& e = expected[row];
    EXPECT_EQ(list.Cell(row, ui::SecondaryColumn::kNumber), e.slot) << row;
    EXPECT_EQ(list.Cell(row, ui::SecondaryColumn::kName), Card(e.id).name) << row;
    EXPECT_EQ(list.Cell(row, ui::SecondaryColumn::kPrice), Card(e.id).price) << row;
    EXPECT_EQ(list.Cell(row, ui::SecondaryColumn::kFriendQq), e.owner) << row;
    EXPECT_EQ(list.Cell(row, ui::SecondaryColumn::kRestriction), e.restriction) << row;
  }
  // With an empty theme name the expected restriction would be little more than a comma, and a
  // match above would prove nothing.
  EXPECT_FALSE(shortName(5).empty());
  const Holdings after20002 = ServiceHoldings(20002);
  EXPECT_EQ(after20002.Cards(), before20002.Cards()) << "reading changes nothing";
}

}  // namespace
}  // namespace tallowby::boxes
