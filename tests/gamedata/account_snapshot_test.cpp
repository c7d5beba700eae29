// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/account_snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/game_context.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

using settings::SettingsFile;
using testing::ScratchDir;
using testing::WriteBytes;
namespace keys = settings::keys;

// Tests the snapshots that a GameContext hands to readers. A test changes the state, the settings
// file, the log or the notices; publishing gathers what changed into a new AccountSnapshot, and
// Latest() returns a shared pointer to it. Values written straight into context_.state reach
// readers at the next publish, while a log line, a notice or LoggedIn() publishes by itself. Parts
// that did not change are shared between versions, so several checks compare addresses rather than
// values. The last test reads from a second thread while the main one writes.
class Snapshot : public ::testing::Test {
 protected:
  Snapshot() : box_("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine), context_(box_, catalogue_) {}

  // A settings file for account 10001 with `lines` (UTF-8) in its section.
  void UseSettings(const std::string& lines) {
    // The keys are Chinese text, so names as well as values have to be converted to the GB
    // encoding. The section name matches the account given to SettingsFile in the next statement.
    WriteBytes(dir_.Path() / "config.ini", text::Gb("[10001]\r\n" + lines));
    context_.UseSettings(SettingsFile(dir_.Path(), "10001"));
  }

  // A logged-in account with a card in each box, two stoves and a market.
  void FillState() {
    // Fills context_.state and publishes nothing: a test sees these values in Latest() after a
    // publish.
    GameState& state = context_.state;
    state.session.qq = "10001";
    state.profile = {text::Gb("小明"), 12, "1", 3456, 789, 20, 10, 4};
    state.exchangeBoxCount = 1;
    state.safeBoxCount = 1;
    state.exchangeBoxFull = BoxFull::kNo;
    // The exchange box gets two slots but one card, since the second slot has card id 0. Tests
    // rely on both: one writes into exchange[1], another expects a size of 2.
    state.boxes = {true, {{0, 101, 7, 0, 0}, {1, 0, 0, 0, 0}}, {{0, 205, 9, 1, 1700000000}}};
    StoveRow own;
    own.line = 1;
    own.slot = 1;
    own.opuin = "0";
    own.cardId = 101;
    own.themeId = 7;
    own.startTime = 1000;
    own.refineSeconds = 3600;
    // This has to hold a value, because the countdown case below decrements it through a
    // dereference.
    own.secondsLeft = 1200;
    state.stoves = {5000, {own, StoveRow{}}};
    state.market = {true, {101, 102}, {205}, 600};
  }

  std::shared_ptr<const AccountSnapshot> Latest() const { return context_.snapshots.Latest(); }
  // Returns the latest snapshot after publishing. When nothing changed since the last publish,
  // that is the earlier snapshot itself with the same address, which the tests use to detect an
  // unwanted new version.
  std::shared_ptr<const AccountSnapshot> Publish() {
    context_.snapshots.Publish();
    return Latest();
  }

  // The order of these members matters. context_ is built from box_ and catalogue_, so it must
  // stay below them: members are constructed in this order, whatever the initializer list says,
  // and destroyed in reverse, so the context goes first.
  ScratchDir dir_;
  CardCatalogue catalogue_;
  ui::EditBox box_;
  GameContext context_;
};

TEST_F(Snapshot, CopiesEveryPartOfTheState) {
  FillState();
  // No line sets the stealing switch, which the autoSteal check below depends on. The buying
  // switch is written "01" to show that a value is read as a number and not compared as text.
  UseSettings("自动取卡=1\r\n自动炼卡=0\r\n自动购卡=01\r\n指定偷炉号=1\r\n指定偷炉炼账号=20002\r\n"
              "自炉炼卡顺序=101|102|\r\n偷炉炼卡顺序=205|\r\n");
  context_.log.Append("hello\r\n");
  context_.notices.Raise(NoticeCause::kExchangeBoxFull);
  // Without this call the login state would stay kNone, even though session.qq is already filled
  // in.
  context_.snapshots.LoggedIn();
  const auto s = Publish();

  EXPECT_EQ(s->account->qq, "10001");
  EXPECT_EQ(s->account->login, LoginState::kLoggedIn);
  EXPECT_EQ(s->profile->profile, context_.state.profile);
  EXPECT_EQ(s->profile->exchangeBoxCount, 1);
  EXPECT_EQ(s->profile->safeBoxCount, 1);
  EXPECT_EQ(s->profile->exchangeBoxFull, BoxFull::kNo);
  EXPECT_EQ(*s->boxes, context_.state.boxes);
  EXPECT_EQ(*s->stoves, context_.state.stoves);
  EXPECT_EQ(*s->market, context_.state.market);

  const SnapshotSettings& settings = *s->settings;
  EXPECT_TRUE(settings.present);
  // Each id in "101|102|" ends with a bar, so both are read. An id after the last bar would be
  // dropped, as the OrderIds cases below show.
  EXPECT_EQ(settings.refineOrder, (std::vector<std::int64_t>{101, 102}));
  EXPECT_EQ(settings.stealOrder, (std::vector<std::int64_t>{205}));
  EXPECT_TRUE(settings.autoCollect);
  EXPECT_FALSE(settings.autoSteal) << "absent: off";
  EXPECT_FALSE(settings.autoRefine);
  EXPECT_TRUE(settings.autoBuy) << "\"01\" is the integer 1";
  EXPECT_TRUE(settings.useStealFriend);
  EXPECT_FALSE(settings.useExchangeAccount);
  EXPECT_EQ(settings.stealFriend, "20002");

  // One line although a notice was raised as well: Raise() adds no log line of its own here.
  ASSERT_EQ(s->log->size(), 1u);
  EXPECT_EQ(s->log->back().sequence, 1u);
  // The stored text starts with a time stamp and has lost its "\r\n", hence a check of the end
  // instead of the whole line.
  EXPECT_TRUE(s->log->back().text.ends_with("hello"));
  EXPECT_EQ(s->lastLogSequence, 1u);
  ASSERT_EQ(s->notices->size(), 1u);
  EXPECT_EQ(s->notices->front().cause, NoticeCause::kExchangeBoxFull);
  EXPECT_EQ(s->notices->front().title, Notices::Title(NoticeCause::kExchangeBoxFull));
  EXPECT_EQ(s->notices->front().text, Notices::Text(NoticeCause::kExchangeBoxFull));
}

TEST_F(Snapshot, BeforeALoginEveryPartIsThereAndEmpty) {
  // Nothing has been published by the test yet. Constructing the context already made version 1,
  // with each part read below present, so a reader can follow these pointers before any login.
  const auto s = Latest();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->version, 1u);
  EXPECT_EQ(s->account->login, LoginState::kNone);
  EXPECT_FALSE(s->boxes->read);
  EXPECT_FALSE(s->market->read);
  EXPECT_FALSE(s->settings->present);
  EXPECT_TRUE(s->log->empty());
  EXPECT_TRUE(s->notices->empty());
}

// Each change makes one new version and a new copy of only the part it touched.
TEST_F(Snapshot, TheVersionGrowsOncePerChangeAndUnchangedPartsAreShared) {
  // The cases need this preparation: they write into existing slots and stove rows, WriteSetting
  // needs a settings file, and an expiry notice changes the login state only after a login.
  FillState();
  UseSettings("自动取卡=0\r\n");
  context_.snapshots.LoggedIn();
  // `part` returns an untyped address so that parts of different types fit in one table. It has to
  // name the part that `change` touches.
  struct Case {
    const char* what;
    std::function<void(GameContext&)> change;
    std::function<const void*(const AccountSnapshot&)> part;
  };
  // The cases share one context and run in order, each leaving its change behind. A case must
  // really alter a value to get a new version: writing "1" to the first switch does so because the
  // file starts with 0.
  const std::vector<Case> cases = {
      {"coins", [](GameContext& c) { c.state.profile.money += 1; }, [](const AccountSnapshot& s) -> const void* { return s.profile.get(); }},
      {"a box slot", [](GameContext& c) { c.state.boxes.exchange[1].cardId = 102; }, [](const AccountSnapshot& s) -> const void* { return s.boxes.get(); }},
      {"a stove countdown", [](GameContext& c) { *c.state.stoves.rows[0].secondsLeft -= 1; }, [](const AccountSnapshot& s) -> const void* { return s.stoves.get(); }},
      {"the market countdown", [](GameContext& c) { c.state.market.secondsToChange -= 1; }, [](const AccountSnapshot& s) -> const void* { return s.market.get(); }},
      {"a switch", [](GameContext& c) { ASSERT_TRUE(c.WriteSetting(keys::kAutoCollect, "1")); }, [](const AccountSnapshot& s) -> const void* { return s.settings.get(); }},
      {"an order", [](GameContext& c) { ASSERT_TRUE(c.WriteSetting(keys::kRefineOrder, "101|")); }, [](const AccountSnapshot& s) -> const void* { return s.settings.get(); }},
      {"a log line", [](GameContext& c) { c.log.Append("x\r\n"); }, [](const AccountSnapshot& s) -> const void* { return s.log.get(); }},
      {"a notice", [](GameContext& c) { c.notices.Raise(NoticeCause::kStealRefused); }, [](const AccountSnapshot& s) -> const void* { return s.notices.get(); }},
      {"the login", [](GameContext& c) { c.notices.Raise(NoticeCause::kLoginExpired); }, [](const AccountSnapshot& s) -> const void* { return s.account.get(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so that the changes of the earlier cases are already part of the
    // starting point.
    const auto before = Publish();
    EXPECT_EQ(Publish(), before) << "nothing changed: the same snapshot";
    c.change(context_);
    // The log and notice cases have already published inside change(). This call then finds
    // nothing new, so the version is still exactly one higher.
    const auto after = Publish();
    EXPECT_EQ(after->version, before->version + 1);
    EXPECT_NE(c.part(*after), c.part(*before)) << "the changed part is a new copy";
    // Takes a pointer to member, with `auto` because the parts differ in type. It compares
    // addresses: a part copied with equal values would count as not shared.
    const auto shared = [&](auto member) { return ((*after).*member).get() == ((*before).*member).get(); };
    // Each bool adds 1, so eight parts with one replaced give 7. The expiry notice replaces both
    // the account and the notices, which gives 6.
    const int sharedParts = shared(&AccountSnapshot::account) + shared(&AccountSnapshot::profile) +
                            shared(&AccountSnapshot::boxes) + shared(&AccountSnapshot::stoves) +
                            shared(&AccountSnapshot::market) + shared(&AccountSnapshot::settings) +
                            shared(&AccountSnapshot::log) + shared(&AccountSnapshot::notices);
    // A notice also writes its log line in the program, not here: only its own part is new, except
    // the login's notice, which is both a notice and the login state.
    EXPECT_EQ(sharedParts, std::string(c.what) == "the login" ? 6 : 7);
    EXPECT_EQ(Publish()->version, after->version) << "published again without a change";
  }
}

TEST_F(Snapshot, ALogLineOrANoticePublishesWithoutBeingAskedTo) {
  const std::uint64_t start = Latest()->version;
  context_.log.Append("first\r\n");
  EXPECT_EQ(Latest()->version, start + 1);
  EXPECT_EQ(Latest()->lastLogSequence, 1u);
  context_.notices.Raise(NoticeCause::kCollectRefused);
  EXPECT_EQ(Latest()->version, start + 2);
  // Versions count changes, not different contents: the list of notices is empty again as at the
  // start, yet clearing makes a third new version.
  context_.notices.Clear(NoticeCause::kCollectRefused);
  EXPECT_EQ(Latest()->version, start + 3);
  EXPECT_TRUE(Latest()->notices->empty());
}

TEST_F(Snapshot, AnEarlierSnapshotKeepsItsValuesWhenTheStateChangesAfterwards) {
  FillState();
  UseSettings("自炉炼卡顺序=101|\r\n");
  context_.log.Append("one\r\n");
  // Holding this pointer keeps the old snapshot alive while newer ones replace it as the latest.
  const auto before = Publish();

  // From here each statement changes a different source in place. A snapshot that referred to the
  // live containers, instead of holding its own copies, would show the cleared box or the added
  // card id.
  context_.state.profile.money = 1;
  context_.state.boxes.exchange.clear();
  context_.state.stoves.rows[0].secondsLeft = 0;
  context_.state.market.current.push_back(999);
  // This rewrites the very file the earlier snapshot was read from, so its order has to be held as
  // values and not looked up again later.
  ASSERT_TRUE(context_.WriteSetting(keys::kRefineOrder, ""));
  // Each append publishes, so the earlier snapshot has to outlast hundreds of newer versions, not
  // just the one made by Publish() below.
  for (int i = 0; i < 300; ++i) context_.log.Append("more\r\n");
  context_.notices.Raise(NoticeCause::kRetryGaveUp);
  context_.state.session.qq = "20002";
  Publish();

  EXPECT_EQ(before->profile->profile.money, 3456);
  EXPECT_EQ(before->boxes->exchange.size(), 2u);
  EXPECT_EQ(before->stoves->rows[0].secondsLeft, 1200);
  EXPECT_EQ(before->market->current, (std::vector<std::int64_t>{101, 102}));
  EXPECT_EQ(before->settings->refineOrder, (std::vector<std::int64_t>{101}));
  ASSERT_EQ(before->log->size(), 1u);
  EXPECT_TRUE(before->log->front().text.ends_with("one"));
  EXPECT_TRUE(before->notices->empty());
  EXPECT_EQ(before->account->qq, "10001");
}

TEST_F(Snapshot, TheLoginStateFollowsTheLoginAndItsExpiry) {
  // The state follows from two facts, a login and a standing expiry notice. Neither, or the notice
  // alone, gives kNone; the login alone gives kLoggedIn; both give kExpired. Clearing the notice
  // returns to kLoggedIn without a second LoggedIn().
  EXPECT_EQ(Latest()->account->login, LoginState::kNone);
  context_.notices.Raise(NoticeCause::kLoginExpired);
  EXPECT_EQ(Latest()->account->login, LoginState::kNone) << "no login yet: nothing to expire";
  context_.notices.Clear(NoticeCause::kLoginExpired);
  context_.snapshots.LoggedIn();
  EXPECT_EQ(Latest()->account->login, LoginState::kLoggedIn);
  context_.notices.Raise(NoticeCause::kLoginExpired);
  EXPECT_EQ(Latest()->account->login, LoginState::kExpired);
  context_.notices.Clear(NoticeCause::kLoginExpired);
  EXPECT_EQ(Latest()->account->login, LoginState::kLoggedIn);
}

// A config.ini refused for its size is told as a log line from inside the settings file's read;
// the snapshot that line publishes must not read the file again from there.
TEST_F(Snapshot, AnOversizedSettingsFileIsToldOnceAndReadsAsNoSettings) {
  // The section header takes 9 bytes on top of kMaxBytes, which puts the file just over the limit.
  WriteBytes(dir_.Path() / "config.ini", "[10001]\r\n" + std::string(settings::IniFile::kMaxBytes, ';'));
  context_.UseSettings(SettingsFile(dir_.Path(), "10001"));
  const auto s = Publish();
  // `present` tells that a settings file is in use, not that its content could be read: a refused
  // file still counts as present, with its switches off and its orders empty.
  EXPECT_TRUE(s->settings->present);
  EXPECT_FALSE(s->settings->autoCollect);
  EXPECT_TRUE(s->settings->refineOrder.empty());
  ASSERT_EQ(s->log->size(), 1u);
  // The first 10 characters are the "[HH:MM:SS]" stamp. The stored line has no line end while the
  // expected message has one, so it is added back before comparing.
  EXPECT_EQ(s->log->front().text.substr(10) + "\r\n", TooLargeSettingsLine(std::filesystem::file_size(dir_.Path() / "config.ini")));
  // Looks the setting up once more after the refusal. Neither this nor the next publish may add a
  // second warning.
  EXPECT_FALSE(context_.IsOn(keys::kAutoCollect));
  EXPECT_EQ(Publish()->log->size(), 1u) << "told once";
}

TEST(OrderIds, ReadsTheIdsBeforeEachBar) {
  // There are as many ids as bars, with order and duplicates kept. "||" has two bars and gives 0
  // twice; "85" has none and gives nothing. Users of the result must expect a 0 among the ids.
  const struct {
    const char* order;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"", {}},
      {"85|86|86|", {85, 86, 86}},
      {"85", {}},           // no "|": no head, so no entry
      {"85|86", {85}},      // the text after the last "|" is no entry
      {"x|12|", {0, 12}},   // not a number: 0, as the head reads it
      {"||", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderIds(c.order), c.ids) << c.order;
}

// A reader on another thread while the loop changes and publishes: every snapshot it gets is
// whole (the parts written together agree) and the versions never go back.
TEST_F(Snapshot, AReaderOnAnotherThreadSeesWholeSnapshotsInOrder) {
  // The reader thread just counts what it finds wrong; the main thread asserts on the count after
  // the join.
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::thread reader([&] {
    std::uint64_t seen = 0;
    while (!done.load()) {
      // The loop writes context_.state without a lock, so the reader must go through Latest() and
      // never touch the state itself.
      const auto s = context_.snapshots.Latest();
      // Equal versions are fine, since the reader may fetch the same snapshot several times before
      // the next publish.
      if (s->version < seen) ++faults;
      seen = s->version;
      // The loop sets the coins and the number of exchange slots to the same value together.
      if (static_cast<std::size_t>(s->profile->profile.money) != s->boxes->exchange.size()) ++faults;
      // back() needs a line, so the snapshots from before the first tick are left out of this
      // check.
      if (!s->log->empty() && s->log->back().sequence != s->lastLogSequence) ++faults;
    }
  });
  for (int i = 1; i <= 2000; ++i) {
    // The coins and slots must both be set before the Append below, because Append publishes by
    // itself: placed between the two, it would show readers an unmatched pair. For i = 57 both
    // become 7; for i = 50 both become 0 and the box is empty.
    context_.state.profile.money = i % 50;
    context_.state.boxes.exchange.assign(static_cast<std::size_t>(i % 50), BoxSlot{0, 101, 7, 0, 0});
    if (i % 10 == 0) context_.log.Append("tick\r\n");
    context_.snapshots.Publish();
  }
  // Has to come before the join, as the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  // Every tenth of 2000 rounds logs a line, which makes 200. The number counts lines ever logged,
  // not the lines still kept in the list.
  EXPECT_EQ(Latest()->lastLogSequence, 200u);
}

}  // namespace
}  // namespace tallowby::gamedata
