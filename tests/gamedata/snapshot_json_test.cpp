// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/snapshot_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "support/json_value.h"
#include "text/encoding.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

using tallowby::testing::JsonValue;
using tallowby::testing::ParseJson;
using text::Gb;

// Checks the JSON text made from an account snapshot by parsing it back and reading the values.
// The string escaping is tested first by itself; the fixture then supplies a small catalogue and a
// fully filled snapshot, and its Parsed helper runs the writer and the parser in one step. Texts
// go in as GB18030 through Gb and are expected back as UTF-8. The parts of a snapshot are shared
// pointers to const data, so a test varies one by putting a new part into its own copy.
TEST(JsonString, EscapesWhatJsonRequiresAndNothingElse) {
  // The input with a zero byte is built with an explicit length of 5, because a plain literal
  // would end at the zero and lose the "x".
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},                  // DEL and the slash need no escape
      {"小明", "\"小明\""},                      // UTF-8 as it is
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out);
    // Parsing the output again catches text that matches the table but is not valid JSON.
    const auto parsed = ParseJson(out);
    ASSERT_TRUE(parsed) << out;
    EXPECT_EQ(parsed->String(), c.in) << "reads back as written";
  }
}

// Holds the catalogue from which the writer takes card and theme names; snapshot parts such as
// boxes and market offers carry only ids.
class SnapshotJsonTest : public ::testing::Test {
 protected:
  SnapshotJsonTest() {
    catalogue_.SetCard(101, {Gb("火龙"), "7", "40"});
    // The quotes in this name show that catalogue texts are escaped too, not just those of the
    // account.
    catalogue_.SetCard(102, {Gb("\"引号\"卡"), "7", "10"});
    catalogue_.SetCard(205, {Gb("水晶"), "9", "20"});
    catalogue_.SetTheme(7, {Gb("龙之谷"), "0"});
    catalogue_.SetTheme(9, {Gb("𠀀之境"), "0"});  // a four-byte GB18030 character
  }

  // A snapshot with every part filled.
  AccountSnapshot Full() const {
    AccountSnapshot s;
    s.version = 42;
    s.account = std::make_shared<const SnapshotAccount>(SnapshotAccount{"10001", LoginState::kExpired});
    SnapshotProfile profile;
    profile.profile = {Gb("小明"), 12, "1", 3456, 789, 20, 10, 4};
    // The counts are set by hand and agree with the boxes below: the exchange list has two
    // entries, but one is the empty slot -1, so 1 is used.
    profile.exchangeBoxCount = 1;
    profile.safeBoxCount = 1;
    // Full is set although only 1 of 20 slots is used, so a writer that worked the flag out from
    // the counts would fail the test.
    profile.exchangeBoxFull = BoxFull::kYes;
    s.profile = std::make_shared<const SnapshotProfile>(profile);
    s.boxes = std::make_shared<const BoxesState>(
        BoxesState{true, {{0, 101, 7, 0, 0}, {1, -1, 0, 0, 0}}, {{3, 205, 9, 1, 1700000000}}});
    StoveRow own;
    own.line = 1;
    own.slot = 4;
    own.kind = StoveRowKind::kOwnInFriendStove;
    own.opuin = "20002";
    own.cardId = 101;
    own.themeId = 7;
    own.startTime = 1000;
    own.refineSeconds = 3600;
    // Zero is a real countdown value here, while the empty row below leaves the field unset. The
    // two must come out differently.
    own.secondsLeft = 0;
    own.ready = true;
    own.collectRefused = true;
    own.type = "1";
    StoveRow empty;
    empty.line = 2;
    empty.slot = 5;
    s.stoves = std::make_shared<const StovesState>(StovesState{5000, {own, empty}});
    s.market = std::make_shared<const MarketOffer>(MarketOffer{true, {101, 102}, {205}, 600});
    SnapshotSettings settings;
    settings.present = true;
    // Deliberately not in ascending order, so that sorting the ids on the way out would be
    // noticed.
    settings.refineOrder = {102, 101};
    settings.stealOrder = {205};
    settings.autoCollect = true;
    settings.useExchangeAccount = true;
    settings.stealFriend = Gb("二号");
    s.settings = std::make_shared<const SnapshotSettings>(settings);
    s.log = std::make_shared<const RecentLines>(
        RecentLines{{7, Gb("[12:00:00]第一行")}, {8, "[12:00:01]tab\there"}, {9, "[12:00:02]third"}});
    // Kept apart from the lines, so the last number can still be told when no line is written.
    s.lastLogSequence = 9;
    s.notices = std::make_shared<const SnapshotNotices>(
        SnapshotNotices{{NoticeCause::kLoginExpired, Notices::Title(NoticeCause::kLoginExpired),
                         Notices::Text(NoticeCause::kLoginExpired)}});
    goal::GoalProgress goal;
    goal.themeId = 7;
    goal.themeName = Gb("龙之谷");
    goal.state = goal::GoalProgress::State::kStopped;
    goal.held = 3;
    goal.needed = 10;
    goal.coinsToSpend = 120;
    goal.secondsLeft = 3600;
    goal.reason = Gb("【火龙】既没有配方，商店也不卖");
    goal.reasonCard = 101;
    s.goal = std::make_shared<const goal::GoalProgress>(goal);
    return s;
  }

  // With after left at 0 all lines are written, since the sequences in use start above it. The
  // check is an EXPECT because ASSERT needs a function returning void; on a parse failure the
  // caller gets a default JsonValue and the error is printed with the JSON.
  JsonValue Parsed(const AccountSnapshot& s, std::uint64_t after = 0) {
    const std::string json = SnapshotJson(s, catalogue_, after);
    std::string error;
    const auto parsed = ParseJson(json, &error);
    EXPECT_TRUE(parsed) << error << "\n" << json;
    return parsed.value_or(JsonValue{});
  }

  CardCatalogue catalogue_;
};

TEST_F(SnapshotJsonTest, WritesEveryPartUnderItsEnglishNames) {
  const JsonValue j = Parsed(Full());
  EXPECT_EQ(j["version"].Int(), 42);
  EXPECT_EQ(j["account"]["qq"].String(), "10001");
  EXPECT_EQ(j["account"]["login"].String(), "expired");

  const JsonValue& p = j["profile"];
  EXPECT_EQ(p["name"].String(), "小明");
  EXPECT_EQ(p["level"].Int(), 12);
  EXPECT_EQ(p["experience"].Int(), 789);
  EXPECT_EQ(p["coins"].Int(), 3456);
  EXPECT_EQ(p["drawsLeft"].Int(), 4);
  EXPECT_EQ(p["exchangeBox"]["size"].Int(), 20);
  EXPECT_EQ(p["exchangeBox"]["used"].Int(), 1);
  EXPECT_EQ(p["exchangeBox"]["full"].String(), "yes");
  EXPECT_EQ(p["safeBox"]["size"].Int(), 10);
  EXPECT_EQ(p["safeBox"]["used"].Int(), 1);

  const JsonValue& exchange = j["boxes"]["exchange"];
  // Stops the test before entries 0 and 1 are read from a list that is too short.
  ASSERT_EQ(exchange.Size(), 2u);
  EXPECT_EQ(exchange[0]["cardId"].Int(), 101);
  EXPECT_EQ(exchange[0]["cardName"].String(), "火龙");
  EXPECT_EQ(exchange[0]["themeName"].String(), "龙之谷");
  EXPECT_FALSE(exchange[0]["empty"].Bool());
  EXPECT_TRUE(exchange[1]["empty"].Bool()) << "-1 is an empty slot";
  // The id -1 has no card, yet the name is still written, as an empty string.
  EXPECT_EQ(exchange[1]["cardName"].String(), "");
  const JsonValue& safe = j["boxes"]["safe"][0];
  EXPECT_EQ(safe["slot"].Int(), 3);
  // The first character takes four bytes in GB18030 and lies outside the basic plane, so a
  // conversion limited to two-byte characters would fail here.
  EXPECT_EQ(safe["themeName"].String(), "𠀀之境");
  EXPECT_EQ(safe["status"].Int(), 1);
  EXPECT_EQ(safe["lockTime"].Int(), 1700000000);

  const JsonValue& stoves = j["stoves"];
  EXPECT_EQ(stoves["serverTime"].Int(), 5000);
  const JsonValue& row = stoves["rows"][0];
  EXPECT_EQ(row["slot"].Int(), 4);
  EXPECT_EQ(row["kind"].String(), "ownInFriendStove");
  EXPECT_EQ(row["friend"].String(), "20002");
  EXPECT_EQ(row["cardName"].String(), "火龙");
  EXPECT_EQ(row["refineSeconds"].Int(), 3600);
  // Tells the number 0 from null before the value is compared.
  EXPECT_TRUE(row["secondsLeft"].IsInt());
  EXPECT_EQ(row["secondsLeft"].Int(), 0);
  EXPECT_TRUE(row["ready"].Bool());
  EXPECT_TRUE(row["collectRefused"].Bool());
  EXPECT_TRUE(stoves["rows"][1]["empty"].Bool());
  // Tells a key that is present with null from a key that was left out.
  EXPECT_TRUE(stoves["rows"][1].Has("secondsLeft"));
  EXPECT_TRUE(stoves["rows"][1]["secondsLeft"].IsNull()) << "an empty slot has no countdown";

  const JsonValue& market = j["market"];
  EXPECT_TRUE(market["read"].Bool());
  EXPECT_EQ(market["secondsToChange"].Int(), 600);
  ASSERT_EQ(market["current"].Size(), 2u);
  EXPECT_EQ(market["current"][1]["cardName"].String(), "\"引号\"卡");
  // The offer holds only the ids 101 and 102, so theme 7 can come only from the catalogue entry of
  // card 102.
  EXPECT_EQ(market["current"][1]["themeId"].Int(), 7) << "the catalogue's theme";
  EXPECT_EQ(market["next"][0]["cardName"].String(), "水晶");

  const JsonValue& settings = j["settings"];
  EXPECT_TRUE(settings["present"].Bool());
  EXPECT_EQ(settings["orders"]["refine"][0]["cardId"].Int(), 102);
  EXPECT_EQ(settings["orders"]["refine"][1]["cardName"].String(), "火龙");
  EXPECT_EQ(settings["orders"]["steal"][0]["cardId"].Int(), 205);
  EXPECT_TRUE(settings["switches"]["autoCollect"].Bool());
  // Full never sets this switch, so its default must be written as false and not mixed up with its
  // neighbours.
  EXPECT_FALSE(settings["switches"]["autoSteal"].Bool());
  EXPECT_TRUE(settings["switches"]["useExchangeAccount"].Bool());
  EXPECT_EQ(settings["switches"]["stealFriend"].String(), "二号");

  EXPECT_EQ(j["log"]["lastSequence"].Int(), 9);
  ASSERT_EQ(j["log"]["lines"].Size(), 3u);
  EXPECT_EQ(j["log"]["lines"][0]["sequence"].Int(), 7);
  EXPECT_EQ(j["log"]["lines"][0]["text"].String(), "[12:00:00]第一行");
  EXPECT_EQ(j["log"]["lines"][1]["text"].String(), "[12:00:01]tab\there");

  ASSERT_EQ(j["notices"].Size(), 1u);
  EXPECT_EQ(j["notices"][0]["cause"].String(), "loginExpired");
  EXPECT_EQ(j["notices"][0]["title"].String(), "登录已失效");

  const JsonValue& goal = j["goal"];
  EXPECT_EQ(goal["themeId"].Int(), 7);
  EXPECT_EQ(goal["themeName"].String(), "龙之谷");
  EXPECT_EQ(goal["state"].String(), "stopped");
  EXPECT_EQ(goal["held"].Int(), 3);
  EXPECT_EQ(goal["needed"].Int(), 10);
  EXPECT_EQ(goal["coinsToSpend"].Int(), 120);
  EXPECT_EQ(goal["secondsLeft"].Int(), 3600);
  EXPECT_EQ(goal["reason"].String(), "【火龙】既没有配方，商店也不卖");
  EXPECT_EQ(goal["reasonCardId"].Int(), 101);
  // The goal stores only the id 101 for the card; the name is looked up when writing.
  EXPECT_EQ(goal["reasonCardName"].String(), "火龙");

  AccountSnapshot none = Full();
  // A null goal still yields a goal object, with the state "off", so a reader needs no special
  // case for a missing part.
  none.goal = nullptr;
  EXPECT_EQ(Parsed(none)["goal"]["state"].String(), "off");
}

TEST_F(SnapshotJsonTest, WritesOnlyTheLinesAfterTheOneAskedFor) {
  const struct {
    std::uint64_t after;
    std::size_t lines;
  } cases[] = {{0, 3}, {6, 3}, {7, 2}, {9, 0}, {100, 0}};
  for (const auto& c : cases) {
    const JsonValue j = Parsed(Full(), c.after);
    EXPECT_EQ(j["log"]["lines"].Size(), c.lines) << "after " << c.after;
    EXPECT_EQ(j["log"]["lastSequence"].Int(), 9) << "the last number is always told";
  }
}

TEST_F(SnapshotJsonTest, TextsFromTheServiceComeOutAsValidJsonStrings) {
  AccountSnapshot s = Full();
  // The part is const behind its pointer, so it is copied, changed and put back as a new one.
  SnapshotProfile profile = *s.profile;
  // A quote, a backslash and control bytes in a name the service chose, and a byte that is no
  // GB18030 at all.
  profile.profile.nick = Gb("小\"明\\") + "\x01\x1b\t" + "\xFF";
  s.profile = std::make_shared<const SnapshotProfile>(profile);
  const std::string json = SnapshotJson(s, catalogue_);
  EXPECT_NE(json.find(R"("name":"小\"明\\\u0001\u001b\t)"), std::string::npos) << json;
  const JsonValue j = Parsed(s);
  // EF BF BD is U+FFFD in UTF-8. The one bad byte is replaced and the characters before it are
  // kept.
  EXPECT_EQ(j["profile"]["name"].String(), "小\"明\\\x01\x1b\t\xEF\xBF\xBD") << "the bad byte as U+FFFD";
}

TEST_F(SnapshotJsonTest, TheSnapshotBeforeALoginIsValidToo) {
  // Declared before the context that receives it, so it is destroyed after it.
  ui::EditBox box("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine);
  GameContext context(box, catalogue_);
  // A new context already has a snapshot to dereference, before anything has been read from the
  // service.
  const JsonValue j = Parsed(*context.snapshots.Latest());
  EXPECT_EQ(j["account"]["login"].String(), "none");
  // An unknown server time is null, not 0, which would read as a real time.
  EXPECT_TRUE(j["stoves"]["serverTime"].IsNull());
  EXPECT_EQ(j["boxes"]["exchange"].Size(), 0u);
  EXPECT_FALSE(j["settings"]["present"].Bool());
  // Before a profile is read the box is neither full nor free, so this flag needs a third value.
  EXPECT_EQ(j["profile"]["exchangeBox"]["full"].String(), "unknown");
  EXPECT_EQ(j["log"]["lastSequence"].Int(), 0);
}

}  // namespace
}  // namespace tallowby::gamedata
