// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/rules.h"

#include <gtest/gtest.h>

#include <set>

#include "client_readers.h"
#include "server/answers.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

// Calls the game's rules directly, without sockets, on a store held in memory, and checks both the
// answer and what remains stored. A test places cards, stoves or money through store_, passes a
// Form to a method of GameRules inside Run, and reads the store again. Refusals are checked by
// comparing Snapshot before and after. Many answers are told apart by their length, which GbLength
// measures in the encoding the client receives. Time is an argument of the rules that need it, so
// tests step to the exact second. Form's number parsing and MarketRotation are tested without the
// fixture.
constexpr std::int64_t kMe = 10001;
constexpr std::int64_t kFriend = 20002;
constexpr std::int64_t kOther = 30003;

// Bodies are UTF-8 inside the rules, but the lengths in answers count GB18030 bytes. The two
// differ for Chinese text: a common character takes three bytes in UTF-8 and two in GB18030.
std::size_t GbLength(const std::string& utf8) { return text::Utf8ToGb18030(utf8).size(); }

// Sets the values one by one, bypassing the query-string parsing that AddEncoded does.
Form MakeForm(std::initializer_list<std::pair<const char*, std::string>> values) {
  Form form;
  for (const auto& [key, value] : values) form.Set(key, value);
  return form;
}

TEST(FormNumbers, OnlyDigitsInRangeAreNumbers) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> number;  // in the default range
  };
  // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits; the long row of nines does not
  // fit 64 bits either. "-0" is refused although its value lies in the range, so without a
  // negative range the sign itself is enough to refuse.
  const Case cases[] = {
      {"7", 7},
      {"007", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},   // past 32 bits: never cut down to a small number
      {"4294967297", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-7", std::nullopt},
      {"-0", std::nullopt},
      {"+7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7x", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const Form form = MakeForm({{"n", c.value}});
    EXPECT_EQ(form.Int("n"), c.number) << c.value;
    EXPECT_EQ(form.IntOr("n", 5), c.number) << c.value;  // present, so never the fallback
  }
  const Form form = MakeForm({{"small", "3"}, {"signed", "-5"}, {"twice", "--5"}});
  EXPECT_EQ(form.Int("missing"), std::nullopt);
  EXPECT_EQ(form.IntOr("missing", 5), 5);
  // Both ends of an explicit range are included: 3 passes 3 to 3 and fails 0 to 1.
  EXPECT_EQ(form.Int("small", 0, 1), std::nullopt);
  EXPECT_EQ(form.Int("small", 3, 3), 3);
  // A lower bound below zero admits one leading minus; -5 passes from -10 but not from -4, and a
  // doubled sign is no number in either case.
  EXPECT_EQ(form.Int("signed", -10, 10), -5);
  EXPECT_EQ(form.Int("signed", -4, 10), std::nullopt);
  EXPECT_EQ(form.Int("twice", -10, 10), std::nullopt);
}

// A request runs like in the server: one transaction, kept only when the rules say so.
class Rules : public ::testing::Test {
 protected:
  // Leaves three registered accounts with empty boxes. Register hands out starting cards, and
  // these are removed so that a test knows exactly which slots are taken and where the first empty
  // one is. Each account is set up in a transaction of its own, which must be committed to last.
  void SetUp() override {
    ASSERT_TRUE(store_.Open(":memory:", nullptr));
    for (std::int64_t qq : {kMe, kFriend, kOther}) {
      Store::Transaction tx(store_);
      rules_.Register(qq, std::nullopt, now_);
      for (Box box : {kExchangeBox, kSafeBox}) {
        for (const auto& [slot, card] : store_.BoxCards(qq, box)) store_.RemoveCard(qq, box, slot);
      }
      tx.Commit();
    }
  }

  template <typename F>
  Outcome Run(F&& request) {
    // Opened before the request, so that whatever it writes falls inside. If commit is false, tx
    // goes out of scope uncommitted and the writes are dropped.
    Store::Transaction tx(store_);
    Outcome outcome = request();
    if (outcome.commit) tx.Commit();
    return outcome;
  }

  // Writes past the rules and outside Run, so a test can build positions that play would not
  // easily reach.
  void Put(std::int64_t qq, Box box, int slot, int card) { store_.PutCard(qq, box, slot, card); }
  // Takes the number of slots from the account, which must therefore exist, and writes over cards
  // already there.
  void FillExchangeBox(std::int64_t qq, int card) {
    for (int slot = 0; slot < store_.GetAccount(qq)->slotnu; ++slot) Put(qq, kExchangeBox, slot, card);
  }

  // Everything the service holds, as text: a refused request must leave it as it was.
  std::string Snapshot() {
    std::string out;
    for (std::int64_t qq : {kMe, kFriend, kOther}) {
      const auto a = store_.GetAccount(qq);
      out += std::to_string(qq) + " money " + std::to_string(a->money) + " draws " + std::to_string(a->randchance) +
             " exp " + std::to_string(a->exp) + "\n";
      for (Box box : {kExchangeBox, kSafeBox}) {
        for (const auto& [slot, card] : store_.BoxCards(qq, box)) {
          out += " box" + std::to_string(box) + ":" + std::to_string(slot) + "=" + std::to_string(card);
        }
      }
      for (const StoveSlot& s : store_.StoveOf(qq)) {
        out += " stove" + std::to_string(s.slot) + ":" + std::to_string(s.cardId) + "/" + std::to_string(s.user) + "@" +
               std::to_string(s.btime);
      }
      out += "\n";
    }
    return out;
  }

  // Sources are pairs of slot and box, with 0 for the exchange box and 1 for the safe box. They
  // become slot1 and slottype1, slot2 and slottype2 and so on, counted from 1; a short list leaves
  // the later fields out of the form altogether.
  Outcome Refine(std::int64_t qq, int target, int theme, std::vector<std::pair<int, int>> sources) {
    Form form = MakeForm({{"themeid", std::to_string(theme)}, {"targetid", std::to_string(target)},
                          {"targettype", "1"}, {"ver", "1"}});
    for (std::size_t k = 0; k < sources.size(); ++k) {
      form.Set("slot" + std::to_string(k + 1), std::to_string(sources[k].first));
      form.Set("slottype" + std::to_string(k + 1), std::to_string(sources[k].second));
    }
    return Run([&] { return rules_.Refine(qq, form, now_); });
  }

  // Names exchange box slots 0 to 2 and target card 6 of theme 1, so the caller must first put
  // cards 1, 2 and 3 there. The time is passed in because the answer depends on the hour.
  Outcome Steal(std::int64_t qq, std::int64_t friendQq, std::int64_t at) {
    const Form form = MakeForm({{"opuin", std::to_string(friendQq)}, {"slot1", "0"}, {"slot2", "1"}, {"slot3", "2"},
                                {"slottype1", "0"}, {"slottype2", "0"}, {"slottype3", "0"}, {"themeid", "1"},
                                {"targetid", "6"}, {"targettype", "1"}, {"ver", "1"}});
    return Run([&] { return rules_.Steal(qq, form, at); });
  }

  // Noon lies inside the hours in which stealing is open, so tests that are not about the hour are
  // not refused for it.
  std::int64_t now_ = testing::LocalTimeAt(12);
  Store store_;
  // The fixed seed makes the offer depend on the time alone.
  MarketRotation market_{Catalogue::Embedded(), 42};
  // Declared after store_ and market_, which it is built from, and so destroyed before them. It is
  // constructed while the store is still closed; SetUp opens it.
  GameRules rules_{store_, Catalogue::Embedded(), market_, 42};
};

TEST_F(Rules, RefineConsumesTheNamedSlotsAndStartsTheTargetInAFreeStove) {
  // Card 6 of theme 1 is made from cards 1, 2 and 3; any order, either box.
  Put(kMe, kExchangeBox, 4, 3);
  Put(kMe, kSafeBox, 7, 1);
  Put(kMe, kExchangeBox, 0, 2);
  // Not named in the request, so this card must survive.
  Put(kMe, kExchangeBox, 1, 9);
  // Card 1 comes from safe box slot 7, card 2 from exchange box slot 0 and card 3 from slot 4.
  const Outcome outcome = Refine(kMe, 6, 1, {{7, 1}, {0, 0}, {4, 0}});
  ASSERT_TRUE(outcome.commit) << outcome.body;
  EXPECT_EQ(store_.BoxCards(kMe, kExchangeBox), (std::map<int, int>{{1, 9}}));
  EXPECT_TRUE(store_.BoxCards(kMe, kSafeBox).empty());
  const auto stove = store_.StoveAt(kMe, 1);
  ASSERT_TRUE(stove);
  EXPECT_EQ(stove->cardId, 6);
  EXPECT_EQ(stove->btime, now_);
  // No replacement time was given to rules_, so the duration is the catalogue's.
  EXPECT_EQ(stove->times, Catalogue::Embedded().Card(6)->refineSeconds);
}

TEST_F(Rules, RefineRefusalsChangeNothing) {
  // Slots 0 to 2 hold a valid recipe for card 6 and slot 3 a card that does not belong to it. Each
  // row below departs from the valid request in one respect, so nothing else can explain its
  // refusal.
  Put(kMe, kExchangeBox, 0, 1);
  Put(kMe, kExchangeBox, 1, 2);
  Put(kMe, kExchangeBox, 2, 3);
  Put(kMe, kExchangeBox, 3, 4);
  struct Case {
    const char* name;
    int target;
    int theme;
    std::vector<std::pair<int, int>> sources;
  } cases[] = {
      {"wrong card in a slot", 6, 1, {{0, 0}, {1, 0}, {3, 0}}},
      {"empty slot", 6, 1, {{0, 0}, {1, 0}, {9, 0}}},
      {"same slot twice", 6, 1, {{0, 0}, {0, 0}, {2, 0}}},
      {"slot of the other box", 6, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {"theme does not match", 6, 2, {{0, 0}, {1, 0}, {2, 0}}},
      {"target has no recipe", 1, 1, {{0, 0}, {1, 0}, {2, 0}}},
      {"unknown target", 601, 1, {{0, 0}, {1, 0}, {2, 0}}},
      {"two sources only", 6, 1, {{0, 0}, {1, 0}}},
  };
  // Taken once for the whole table: as no refusal may change anything, a later row starts from the
  // same cards as the first.
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    const Outcome outcome = Refine(kMe, c.target, c.theme, c.sources);
    EXPECT_FALSE(outcome.commit) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
}

TEST_F(Rules, RefineNeedsAFreeOwnStoveSlot) {
  // Occupies the account's own stove slots, which are numbered from 1. The recipe cards are put in
  // place as well, leaving the lack of a stove as the reason to refuse.
  for (int slot = 1; slot <= kOwnStoveSlots; ++slot) store_.PutStove({kMe, slot, kMe, 6, now_, 100, 1});
  Put(kMe, kExchangeBox, 0, 1);
  Put(kMe, kExchangeBox, 1, 2);
  Put(kMe, kExchangeBox, 2, 3);
  const std::string before = Snapshot();
  EXPECT_FALSE(Refine(kMe, 6, 1, {{0, 0}, {1, 0}, {2, 0}}).commit);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Rules, CollectTakesAReadyCardIntoTheFirstEmptySlotOr147WhenFull) {
  // A card is ready at its start time plus its duration, here now_ - 100 + 100 = now_. One second
  // earlier is too soon, and that refusal must not have the length that means a full box.
  store_.PutStove({kMe, 2, kMe, 6, now_ - 100, 100, 1});
  Put(kMe, kExchangeBox, 0, 1);
  const Form form = MakeForm({{"uin", "10001"}, {"slotid", "2"}, {"slottype", "1"}, {"ver", "1"}});

  const Outcome early = Run([&] { return rules_.Collect(kMe, form, now_ - 1); });
  EXPECT_FALSE(early.commit);
  EXPECT_NE(GbLength(early.body), answers::kBoxFull);

  FillExchangeBox(kMe, 1);
  // Taken again after the box was filled, since that changed the state on purpose. The refused
  // card has to stay in the stove.
  const std::string full = Snapshot();
  const Outcome refused = Run([&] { return rules_.Collect(kMe, form, now_); });
  EXPECT_EQ(GbLength(refused.body), answers::kBoxFull);
  EXPECT_EQ(Snapshot(), full);

  // Makes slot 3 the single empty one, so the card has just one place to go.
  store_.RemoveCard(kMe, kExchangeBox, 3);
  const Outcome done = Run([&] { return rules_.Collect(kMe, form, now_); });
  ASSERT_TRUE(done.commit);
  EXPECT_NE(GbLength(done.body), answers::kBoxFull);
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 3), 6);
  EXPECT_FALSE(store_.StoveAt(kMe, 2));
  // A new account starts without experience, and card 6 is worth its price, 20.
  EXPECT_EQ(store_.GetAccount(kMe)->exp, 20);
}

// Experience from collected cards raises the level as the game's level table says; a level never
// goes down, and the last level is the highest.
TEST_F(Rules, CollectedExperienceRaisesTheLevel) {
  const struct {
    std::int64_t expBefore;
    int lvBefore;
    int lvAfter;  // after a card of price 20
  } cases[] = {
      {0, 1, 1},           // 20: still level 1
      {180, 1, 2},         // 200: level 2 has begun
      {199, 1, 2},         // 219
      {2790, 1, 7},        // 2810: six levels done at once
      {2790, 9, 9},        // a level set higher is kept
      {1093690, 50, 50},   // past the table's end: the last level
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expBefore);
    auto account = store_.GetAccount(kMe);
    account->exp = c.expBefore;
    account->lv = c.lvBefore;
    // The rows share one account, so each sets experience and level afresh.
    store_.UpdateAccount(*account);
    // The previous row's collection emptied this stove slot, so the ready card is put back.
    store_.PutStove({kMe, 2, kMe, 6, now_ - 100, 100, 1});
    // Collected cards go to the first empty slot, here 0; clearing it keeps the box from filling
    // up row by row.
    store_.RemoveCard(kMe, kExchangeBox, 0);
    const Form form = MakeForm({{"uin", "10001"}, {"slotid", "2"}, {"slottype", "1"}, {"ver", "1"}});
    ASSERT_TRUE(Run([&] { return rules_.Collect(kMe, form, now_); }).commit);
    EXPECT_EQ(store_.GetAccount(kMe)->exp, c.expBefore + 20);
    EXPECT_EQ(store_.GetAccount(kMe)->lv, c.lvAfter);
  }
}

TEST_F(Rules, StealingIsOpenFromEightToTwentyTwoServiceTime) {
  // Pairs of neighbouring seconds pin the limits: 8:00:00 is open and 22:00:00 is closed, with the
  // second before each the other way round.
  struct Case {
    std::int64_t at;
    bool open;
  } cases[] = {
      {testing::LocalTimeAt(8) - 1, false}, {testing::LocalTimeAt(8), true},  {testing::LocalTimeAt(12), true},
      {testing::LocalTimeAt(22) - 1, true}, {testing::LocalTimeAt(22), false}, {testing::LocalTimeAt(3), false},
  };
  for (const auto& c : cases) {
    // An accepted theft uses up its cards, so they are laid out again for each time.
    Put(kMe, kExchangeBox, 0, 1);
    Put(kMe, kExchangeBox, 1, 2);
    Put(kMe, kExchangeBox, 2, 3);
    const Outcome outcome = Steal(kMe, kFriend, c.at);
    EXPECT_EQ(outcome.commit, c.open) << c.at;
    // Compares two truths: the closed length must appear when stealing is closed and must not
    // appear when it is open.
    EXPECT_EQ(GbLength(outcome.body) == answers::kStealClosed, !c.open) << c.at;
    EXPECT_NE(GbLength(outcome.body), answers::kStealBusy);
    // Ends the theft just started; otherwise the next row would be refused as busy instead of
    // being judged by the hour.
    store_.RemoveStove(kFriend, kFriendStoveSlot);
  }
}

TEST_F(Rules, OneFriendsStoveAtATime) {
  // Slot % 3 lays the recipe out twice: cards 1, 2, 3 in slots 0 to 2 and again in 3 to 5.
  for (int slot = 0; slot < 6; ++slot) Put(kMe, kExchangeBox, slot, 1 + slot % 3);
  ASSERT_TRUE(Steal(kMe, kFriend, now_).commit);
  const std::string before = Snapshot();
  // Aimed at another friend whose stove is free, so the limit belongs to the thief and not to the
  // stove.
  const Outcome second = Steal(kMe, kOther, now_);
  EXPECT_EQ(GbLength(second.body), answers::kStealBusy);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Rules, StealRefusalsOtherThanBusyAndClosedHaveOtherLengths) {
  // A third account already uses the friend's stove. Cards and hour are in order, which leaves the
  // target as the cause of each refusal.
  store_.PutStove({kFriend, kFriendStoveSlot, kOther, 6, now_, 100, 1});
  Put(kMe, kExchangeBox, 0, 1);
  Put(kMe, kExchangeBox, 1, 2);
  Put(kMe, kExchangeBox, 2, 3);
  const std::string before = Snapshot();
  // The occupied stove, the thief's own stove and an account that does not exist.
  for (std::int64_t target : {kFriend, kMe, std::int64_t{99999}}) {
    const Outcome outcome = Steal(kMe, target, now_);
    EXPECT_FALSE(outcome.commit) << target;
    EXPECT_NE(GbLength(outcome.body), answers::kStealBusy) << target;
    EXPECT_NE(GbLength(outcome.body), answers::kStealClosed) << target;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Rules, StolenCardShowsInBothStovesAndGoesToWhoeverTakesItFirst) {
  Put(kMe, kExchangeBox, 0, 1);
  Put(kMe, kExchangeBox, 1, 2);
  Put(kMe, kExchangeBox, 2, 3);
  ASSERT_TRUE(Steal(kMe, kFriend, now_).commit);
  const int times = Catalogue::Embedded().Card(6)->refineSeconds;

  // Without opuin, StoveShow shows the stove of the account that asks.
  const Form own;
  const auto friendStove = testing::ReadStoveRows(
      text::Utf8ToGb18030(Run([&] { return rules_.StoveShow(kFriend, own, now_); }).body));
  ASSERT_EQ(friendStove.size(), 5U);
  // The last field names the other party: the thief in the friend's list, and below, the friend in
  // the thief's. The thief's list is one row longer because the theft comes after the account's
  // own slots.
  EXPECT_EQ(friendStove[4], (testing::StoveRow{"stole", 5, now_, times, 6, 1, kMe}));
  const auto myStove = testing::ReadStoveRows(
      text::Utf8ToGb18030(Run([&] { return rules_.StoveShow(kMe, own, now_); }).body));
  ASSERT_EQ(myStove.size(), 6U);
  EXPECT_EQ(myStove[5], (testing::StoveRow{"steal", 5, now_, times, 6, 1, kFriend}));

  // In both forms opuin names the other side: the owner passes the thief to Pin, and the thief
  // passes the stove's owner to StealCollect.
  const Form pin = MakeForm({{"opuin", std::to_string(kMe)}, {"slotid", "5"}});
  const Form take = MakeForm({{"opuin", std::to_string(kFriend)}, {"slotid", "5"}});
  // Before it is done nobody takes it; the stove's owner must wait 300 s more than the card's.
  EXPECT_FALSE(Run([&] { return rules_.StealCollect(kMe, take, now_ + times - 1); }).commit);
  EXPECT_FALSE(Run([&] { return rules_.Pin(kFriend, pin, now_ + times); }).commit);
  EXPECT_FALSE(Run([&] { return rules_.Pin(kFriend, pin, now_ + times + 299); }).commit);
  // Ready at now_ + times, open to the owner from 300 seconds later. Once taken, the card is gone
  // for the thief too, whose request in the next but one line is refused although the time is
  // right.
  EXPECT_TRUE(Run([&] { return rules_.Pin(kFriend, pin, now_ + times + 300); }).commit);
  EXPECT_EQ(store_.CardAt(kFriend, kExchangeBox, 0), 6);
  EXPECT_FALSE(Run([&] { return rules_.StealCollect(kMe, take, now_ + times + 300); }).commit);
  EXPECT_TRUE(store_.StealsBy(kMe).empty());
}

TEST_F(Rules, RefineSecondsReplaceEveryRecipeTimeInOwnAndFriendsStoves) {
  constexpr int kQuick = 5;
  // Guards the test itself: if card 6 took 5 seconds anyway, the checks below would pass without
  // any replacement.
  ASSERT_NE(Catalogue::Embedded().Card(6)->refineSeconds, kQuick);
  // Works on the same store as rules_; the last argument replaces the catalogue's duration.
  GameRules quick{store_, Catalogue::Embedded(), market_, 42, kQuick};
  // One recipe in slots 0 to 2 for the own stove and one in slots 3 to 5 for the friend's.
  for (int slot = 0; slot < 6; ++slot) Put(kMe, kExchangeBox, slot, 1 + slot % 3);
  const Form refine = MakeForm({{"slot1", "0"}, {"slot2", "1"}, {"slot3", "2"}, {"slottype1", "0"},
                                {"slottype2", "0"}, {"slottype3", "0"}, {"themeid", "1"}, {"targetid", "6"},
                                {"targettype", "1"}, {"ver", "1"}});
  const Outcome started = Run([&] { return quick.Refine(kMe, refine, now_); });
  ASSERT_TRUE(started.commit) << started.body;
  EXPECT_NE(started.body.find("times=\"5\""), std::string::npos) << started.body;
  Form steal = MakeForm({{"opuin", std::to_string(kFriend)}, {"slot1", "3"}, {"slot2", "4"}, {"slot3", "5"}});
  // Adds the remaining fields to the same form from a query string.
  steal.AddEncoded("slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
  ASSERT_TRUE(Run([&] { return quick.Steal(kMe, steal, now_); }).commit);

  const Form own;
  const auto myStove =
      testing::ReadStoveRows(text::Utf8ToGb18030(Run([&] { return quick.StoveShow(kMe, own, now_); }).body));
  ASSERT_EQ(myStove.size(), 6U);
  // The account's own card has kind "card" and no other party, hence 0.
  EXPECT_EQ(myStove[0], (testing::StoveRow{"card", 1, now_, kQuick, 6, 1, 0}));
  EXPECT_EQ(myStove[5], (testing::StoveRow{"steal", 5, now_, kQuick, 6, 1, kFriend}));
  const auto friendStove =
      testing::ReadStoveRows(text::Utf8ToGb18030(Run([&] { return quick.StoveShow(kFriend, own, now_); }).body));
  ASSERT_EQ(friendStove.size(), 5U);
  EXPECT_EQ(friendStove[4], (testing::StoveRow{"stole", 5, now_, kQuick, 6, 1, kMe}));

  // The shorter time is the real one: the card is ready exactly then, not only shown so.
  const Form collect = MakeForm({{"uin", "10001"}, {"slotid", "1"}, {"slottype", "1"}, {"ver", "1"}});
  EXPECT_FALSE(Run([&] { return quick.Collect(kMe, collect, now_ + kQuick - 1); }).commit);
  EXPECT_TRUE(Run([&] { return quick.Collect(kMe, collect, now_ + kQuick); }).commit);
  const Form take = MakeForm({{"opuin", std::to_string(kFriend)}, {"slotid", "5"}});
  // The thief may take the card the moment it is ready, without the owner's extra wait.
  EXPECT_TRUE(Run([&] { return quick.StealCollect(kMe, take, now_ + kQuick); }).commit);
}

TEST_F(Rules, ThiefCollectsWhenDoneAndBothGet147WhenTheirBoxIsFull) {
  Put(kMe, kExchangeBox, 0, 1);
  Put(kMe, kExchangeBox, 1, 2);
  Put(kMe, kExchangeBox, 2, 3);
  ASSERT_TRUE(Steal(kMe, kFriend, now_).commit);
  // Beyond the duration and the owner's 300 seconds, so that a full box is what refuses both. The
  // boxes are filled after the theft, which needs its recipe in slots 0 to 2.
  const std::int64_t later = now_ + 100000;
  const Form pin = MakeForm({{"opuin", std::to_string(kMe)}, {"slotid", "5"}});
  const Form take = MakeForm({{"opuin", std::to_string(kFriend)}, {"slotid", "5"}});
  FillExchangeBox(kFriend, 1);
  FillExchangeBox(kMe, 1);
  EXPECT_EQ(GbLength(Run([&] { return rules_.Pin(kFriend, pin, later); }).body), answers::kBoxFull);
  EXPECT_EQ(GbLength(Run([&] { return rules_.StealCollect(kMe, take, later); }).body), answers::kBoxFull);
  // Room is made for the thief alone, in the last slot.
  store_.RemoveCard(kMe, kExchangeBox, 9);
  const Outcome done = Run([&] { return rules_.StealCollect(kMe, take, later); });
  EXPECT_TRUE(done.commit);
  EXPECT_NE(GbLength(done.body), answers::kBoxFull);
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 9), 6);
}

TEST(MarketRotation, TwentyDistinctMarketCardsPerPeriodChangingEveryFiveMinutes) {
  const Catalogue& catalogue = Catalogue::Embedded();
  MarketRotation market(catalogue, 7);
  // Periods begin at multiples of 300 seconds, so t is the first second of one, t + 299 its last
  // and t + 300 the first of the next.
  const std::int64_t t = 1700000100;  // 1700000100 is a multiple of 300
  const auto offer = market.Current(t);
  EXPECT_EQ(offer.size(), 20U);
  EXPECT_EQ(std::set<int>(offer.begin(), offer.end()).size(), 20U);
  for (int id : offer) EXPECT_EQ(catalogue.Card(id)->price, kMarketPrice);
  EXPECT_EQ(market.Current(t + 299), offer);
  EXPECT_NE(market.Current(t + 300), offer);
  EXPECT_EQ(market.Next(t), market.Current(t + 300));
  EXPECT_EQ(MarketRotation::SecondsLeft(t), 300);
  EXPECT_EQ(MarketRotation::SecondsLeft(t + 299), 1);
  // A new object with the same seed gives the same offer, so the offer follows from seed and time
  // and not from earlier calls. Another seed gives another one.
  EXPECT_EQ(MarketRotation(catalogue, 7).Current(t), offer);
  EXPECT_NE(MarketRotation(catalogue, 8).Current(t), offer);
}

TEST_F(Rules, ExchangeSwapsAnExchangeBoxCardForACurrentMarketCard) {
  const int wanted = market_.Current(now_)[0];
  const int theme = Catalogue::Embedded().Card(wanted)->themeId;
  // Looks for the lowest card id that is not on offer; with twenty cards offered, this ends after
  // 21 ids at the latest.
  int absent = 1;
  while (market_.InCurrent(now_, absent)) ++absent;
  Put(kMe, kExchangeBox, 2, 8);
  // The form names the card given away both by id and by slot, and the wanted card by id and
  // theme, so a request can contradict itself or the store.
  auto exchange = [&](int src, int dest, int slot, int destTheme) {
    const Form form = MakeForm({{"src", std::to_string(src)}, {"dest", std::to_string(dest)},
                                {"slot", std::to_string(slot)}, {"theme", std::to_string(destTheme)}, {"lctn", "0"}});
    return Run([&] { return rules_.Exchange(kMe, form, now_); });
  };
  const std::string before = Snapshot();
  EXPECT_EQ(GbLength(exchange(8, absent, 2, Catalogue::Embedded().Card(absent)->themeId).body), answers::kNotInMarket);
  // A card not in the slot, an empty slot, a wrong theme and a slot outside the box. The list runs
  // the four requests before the loop looks at the first answer, and the snapshot after it covers
  // them together.
  for (const Outcome& refused : {exchange(9, wanted, 2, theme), exchange(8, wanted, 3, theme),
                                 exchange(8, wanted, 2, theme + 1), exchange(8, wanted, 99, theme)}) {
    EXPECT_FALSE(refused.commit);
    EXPECT_NE(GbLength(refused.body), answers::kMarketDone);
    EXPECT_NE(GbLength(refused.body), answers::kNotInMarket);
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(GbLength(exchange(8, wanted, 2, theme).body), answers::kMarketDone);
  // The new card takes the slot of the one given away.
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 2), wanted);
}

TEST_F(Rules, BuyingCostsThePriceAndNeverDrivesMoneyNegative) {
  auto buy = [&](int theme, int card) {
    const Form form = MakeForm({{"theme_id", std::to_string(theme)}, {"card_id", std::to_string(card)}});
    return Run([&] { return rules_.Buy(kMe, form); });
  };
  // Occupies slot 0, so the bought card has to go to slot 1, the first empty one.
  Put(kMe, kExchangeBox, 0, 5);
  const std::int64_t money = store_.GetAccount(kMe)->money;
  EXPECT_EQ(GbLength(buy(1, 2).body), answers::kMarketDone);
  EXPECT_EQ(store_.GetAccount(kMe)->money, money - 10);
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 1), 2);

  const std::string before = Snapshot();
  for (const Outcome& refused : {buy(1, 6), buy(2, 2), buy(1, 601)}) {  // not for sale, wrong theme, unknown
    EXPECT_FALSE(refused.commit);
    EXPECT_NE(GbLength(refused.body), answers::kMarketDone);
    EXPECT_NE(GbLength(refused.body), answers::kBoxFull);
  }
  auto account = *store_.GetAccount(kMe);
  // One short of card 2's price of 10.
  account.money = 9;
  store_.UpdateAccount(account);
  const Outcome poor = buy(1, 2);
  EXPECT_FALSE(poor.commit);
  EXPECT_NE(GbLength(poor.body), answers::kMarketDone);
  EXPECT_EQ(store_.GetAccount(kMe)->money, 9);
  // The copy can be used again because the refused purchase left the account as written. With
  // ample money, the full box is the remaining obstacle, and a purchase that fails on it must cost
  // nothing.
  account.money = 1000;
  store_.UpdateAccount(account);
  FillExchangeBox(kMe, 1);
  EXPECT_EQ(GbLength(buy(1, 2).body), answers::kBoxFull);
  EXPECT_EQ(store_.GetAccount(kMe)->money, 1000);
}

TEST_F(Rules, SellingPaysThePriceAndEmptiesTheSlot) {
  Put(kMe, kExchangeBox, 3, 8);  // priced 40
  const std::int64_t money = store_.GetAccount(kMe)->money;
  const Form form = MakeForm({{"uin", "10001"}, {"slot_no", "3"}, {"type", "0"}});
  const Outcome sold = Run([&] { return rules_.Sell(kMe, form); });
  // The two answers are told apart by their words: a sale mentions money, a refusal has a message,
  // and neither has both.
  EXPECT_NE(sold.body.find("money"), std::string::npos);
  EXPECT_EQ(sold.body.find("message"), std::string::npos);
  EXPECT_EQ(store_.GetAccount(kMe)->money, money + 40);
  EXPECT_FALSE(store_.CardAt(kMe, kExchangeBox, 3));
  // The slot is now empty, so a repeated request must not be paid a second time.
  const Outcome again = Run([&] { return rules_.Sell(kMe, form); });
  EXPECT_NE(again.body.find("message"), std::string::npos);
  EXPECT_EQ(again.body.find("money"), std::string::npos);
  EXPECT_EQ(store_.GetAccount(kMe)->money, money + 40);
}

TEST_F(Rules, StorageExchangeMovesOneCardOrAnswers155) {
  Put(kMe, kExchangeBox, 0, 7);
  Put(kMe, kSafeBox, 0, 8);
  // Type 0 moves from the exchange box to the safe box and type 1 the other way; src and dest
  // count slots in their own boxes.
  auto move = [&](int type, int src, int dest) {
    const Form form = MakeForm({{"uin", "10001"}, {"type", std::to_string(type)}, {"src", std::to_string(src)},
                                {"dest", std::to_string(dest)}});
    return Run([&] { return rules_.StorageExchange(kMe, form); });
  };
  const std::string before = Snapshot();
  // Occupied destination, empty source, destination outside the box, unknown box.
  for (const Outcome& refused : {move(0, 0, 0), move(0, 5, 1), move(0, 0, 20), move(1, 0, 10), move(2, 0, 1)}) {
    EXPECT_EQ(refused.body.size(), answers::kStorageRefused);
  }
  EXPECT_EQ(Snapshot(), before);
  // Slot 19 is the last of the safe box, and the move back below ends in slot 9, the last of the
  // exchange box.
  const Outcome done = move(0, 0, 19);
  EXPECT_NE(done.body.size(), answers::kStorageRefused);
  EXPECT_EQ(store_.BoxCards(kMe, kExchangeBox), (std::map<int, int>{}));
  EXPECT_EQ(store_.BoxCards(kMe, kSafeBox), (std::map<int, int>{{0, 8}, {19, 7}}));
  EXPECT_NE(move(1, 19, 9).body.size(), answers::kStorageRefused);
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 9), 7);
}

TEST_F(Rules, DrawsUseUpChancesAndFillTheNamedEmptySlot) {
  Put(kMe, kExchangeBox, 1, 5);
  auto account = *store_.GetAccount(kMe);
  // A single draw, so that the second one at the end fails for lack of chances.
  account.randchance = 1;
  store_.UpdateAccount(account);
  // Takes the slot as text so that values which are no numbers can be sent too.
  auto draw = [&](const std::string& slot) {
    const Form form = MakeForm({{"iSlotNo", slot}});
    return Run([&] { return rules_.Draw(kMe, form, now_); });
  };
  const std::string before = Snapshot();
  // Occupied, one past the end, negative and not a number. A failed draw is recognised by a body
  // of at least kDrawFailedMin bytes, and the snapshot shows that it costs no chance.
  for (const char* slot : {"1", "10", "-1", "x"}) {
    EXPECT_GE(draw(slot).body.size(), answers::kDrawFailedMin) << slot;
  }
  EXPECT_EQ(Snapshot(), before);
  const Outcome done = draw("0");
  ASSERT_LT(done.body.size(), answers::kDrawFailedMin);
  // The card is drawn at random, so its id is read from the answer and compared with what the
  // store received.
  const int drawn = testing::ReadDrawnCard(done.body);
  EXPECT_EQ(store_.CardAt(kMe, kExchangeBox, 0), drawn);
  EXPECT_TRUE(Catalogue::Embedded().Card(drawn));
  EXPECT_EQ(store_.GetAccount(kMe)->randchance, 0);
  EXPECT_GE(draw("2").body.size(), answers::kDrawFailedMin);  // no draws left
}

TEST_F(Rules, ProfileOfAnotherAccountAndOfAnUnknownOne) {
  Put(kFriend, kExchangeBox, 4, 12);
  const Form other = MakeForm({{"opuin", std::to_string(kFriend)}, {"field", "1"}});
  const std::string gb = text::Utf8ToGb18030(Run([&] { return rules_.Profile(kMe, other, now_); }).body);
  EXPECT_EQ(testing::AttributeValue(gb, "uin"), std::to_string(kFriend));
  // The group is indexed by slot number, empty slots included, so card 12 is found at index 4.
  EXPECT_EQ(testing::ReadBoxGroup(gb, 0)[4], (testing::BoxSlot{4, 12}));
  // An account that SetUp did not register.
  const Form unknown = MakeForm({{"opuin", "55555"}});
  const Outcome missing = Run([&] { return rules_.Profile(kMe, unknown, now_); });
  EXPECT_FALSE(missing.commit);
  EXPECT_EQ(missing.body.find("cardGroup"), std::string::npos);
}

}  // namespace
}  // namespace tallowby::server
