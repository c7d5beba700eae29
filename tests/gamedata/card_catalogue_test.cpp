// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/card_catalogue.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gamedata/catalogue_fixture.h"
#include "support/local_http_server.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

using text::Gb;
using transport::testing::LocalHttpServer;

// Follows the card catalogue from a script's text to the combo boxes filled from it.
// ParseCardCatalogue and ReadCardCatalogue pick the card, theme and recipe lists out of the text
// and store them in tables addressed by id; an id outside a table is refused on writing and reads
// as an empty entry. LoadCardCatalogue downloads the script, here from a local server, reads it
// and adds the themes to three choosers. The process catalogue and the host settings are shared by
// all tests in the process, so tests that change them put them back.
struct ExpectedCard {
  int id;
  const char* name;  // UTF-8
  const char* themeId;
  const char* price;
};

// What both fixtures hold. Cards 0 and 601 lie outside the table and card 6 has too few fields.
const std::vector<ExpectedCard> kFixtureCards = {
    {1, "红宝石", "1", "10"}, {2, "蓝宝石", "1", "10"}, {3, "宝石王冠", "1", "40"}, {4, "晨露", "2", "10"},
    {5, "朝霞", "2", "20"},   {7, "夕阳", "2", "30"},   {12, "星光", "3", "10"},    {13, "流星", "3", "20"},
};

// Each TEST_P runs once per fixture file. Both files hold the same items in different layouts, so
// one expectation serves for both.
class FixtureLayout : public ::testing::TestWithParam<const char*> {
 protected:
  // A fatal failure here keeps the test body from running. Without the check, a missing file would
  // parse as an empty catalogue and the tests for skipped items would pass.
  void SetUp() override {
    const std::string text = testing::ReadFixture(GetParam());
    ASSERT_FALSE(text.empty()) << "fixture missing: " << GetParam();
    parsed_ = ParseCardCatalogue(text);
  }
  const CardCatalogue& catalogue() const { return parsed_.catalogue; }
  ParsedCatalogue parsed_;
};

TEST_P(FixtureLayout, ReadsEveryCardItemWithinTheTable) {
  for (const auto& card : kFixtureCards) {
    SCOPED_TRACE(card.id);
    EXPECT_EQ(catalogue().Card(card.id), (CardInfo{Gb(card.name), card.themeId, card.price}));
  }
  // The lookups above cannot notice an item too many; the count does. Items 0, 6 and 601 stand in
  // the files but are not among the eight.
  EXPECT_EQ(parsed_.items.cards, static_cast<int>(kFixtureCards.size()));
}

TEST_P(FixtureLayout, CardItemWithAFifthFieldKeepsItsFirstFour) {
  // The item is 12,3,"星光",10,"s".
  EXPECT_EQ(catalogue().Card(12), (CardInfo{Gb("星光"), "3", "10"}));
}

TEST_P(FixtureLayout, SkipsItemsOutsideTheTablesAndItemsWithTooFewFields) {
  EXPECT_EQ(catalogue().Card(0), CardInfo{});
  EXPECT_EQ(catalogue().Card(601), CardInfo{});
  EXPECT_EQ(catalogue().Card(6), CardInfo{}) << "6,2,\"残缺\" has no price";
  EXPECT_EQ(catalogue().Theme(101), ThemeInfo{});
  EXPECT_EQ(catalogue().Theme(4), ThemeInfo{}) << "a theme item without its card list";
  EXPECT_EQ(catalogue().Recipe(601), ComposeRecipe{});
  EXPECT_EQ(catalogue().Recipe(7), ComposeRecipe{}) << "a recipe item with 5 fields";
}

TEST_P(FixtureLayout, ReadsThemesInFileOrderWithTheFlagAfterTheirCardList) {
  // Themes 4 and 101 are in the files but not in this list. The flag is kept as text, and the
  // purchase chooser later takes just the themes whose flag is "0".
  const std::vector<ThemeEntry> expected = {{1, Gb("宝石"), "0"}, {2, Gb("晨曦"), "1"}, {3, Gb("星辰"), "0"}};
  EXPECT_EQ(parsed_.items.themes, expected);
  EXPECT_EQ(catalogue().Theme(2), (ThemeInfo{Gb("晨曦"), "1"}));
}

TEST_P(FixtureLayout, ReadsRecipesFromFieldsThreeToSeven) {
  // Field three is the id the recipe is stored under, fields four to six are joined with commas,
  // and field seven is the second value. An item with 3, 1, 2, 12 and 3600 in those places becomes
  // Recipe(3) = {"1,2,12", "3600"}.
  EXPECT_EQ(catalogue().Recipe(3), (ComposeRecipe{"1,2,12", "3600"}));
  EXPECT_EQ(catalogue().Recipe(5), (ComposeRecipe{"4,4,4", "5400"}));
  EXPECT_EQ(catalogue().Recipe(13), (ComposeRecipe{"12,12,12", "90"}));
  EXPECT_EQ(parsed_.items.recipes, 3);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, FixtureLayout, ::testing::Values("compact.js", "spaced.js"));

TEST(CatalogueLayout, MarkersFollowTheFirstLine) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
  };
  // The start of the text decides which markers are looked for: "//theme_id" at the very first
  // byte selects the spaced ones, anything else the compact ones. Markers of the other layout are
  // then not found, and even one blank before the first line changes the choice.
  const std::vector<Case> cases = {
      {"compact", "var card_list=[[1,1,\"a\",10]];", true},
      {"spaced, one line", "//theme_id\nvar card_list = [[1,1,\"a\",10]];", true},
      {"spaced, item over two lines", "//theme_id\nvar card_list = [[1,1,\n\"a\",10]];", true},
      {"spaced markers without the first line", "var card_list = [[1,1,\"a\",10]];", false},
      {"compact markers after the first line", "//theme_id\nvar card_list=[[1,1,\"a\",10]];", false},
      {"first line not at the start", " //theme_id\nvar card_list = [[1,1,\"a\",10]];", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = ParseCardCatalogue(c.text);
    EXPECT_EQ(parsed.catalogue.Card(1), c.read ? (CardInfo{"a", "1", "10"}) : CardInfo{});
  }
}

TEST(CatalogueLayout, OnlyLineFeedsAreRemovedFromTheSpacedLayout) {
  // With the line feed gone the list end "]];" is found again, but the "\r" before it stays and
  // becomes part of the last field.
  const auto parsed = ParseCardCatalogue("//theme_id\r\nvar card_list = [[1,1,\"a\",10\r\n]];");
  EXPECT_EQ(parsed.catalogue.Card(1).price, "10\r");
}

TEST(CatalogueText, MalformedTextsLoadNothing) {
  // The last two texts fail for different reasons: the first recipe has six fields instead of
  // seven, and the second has all seven but the id 0, which lies outside the table.
  const std::vector<std::string> texts = {
      "",
      "//theme_id",
      "function f() { return 1; }",
      "var card_list=[[1,1,\"a\",10]",  // cut off before "];"
      "var card_list=[[];",
      "var card_list=[[]];",
      "var card_list=[[1,1,\"a\"]];",
      "var card_list=[[x,1,\"a\",10]];",
      "theme_card_list=[[1,\"a\"]];",
      "theme_card_list=[[1,\"a\",[1]]];",
      "theme_card_list=[[1,\"a\",[1],]];",
      "theme_card_list=[[1[2],0]];",
      "theme_compose_list=[[1,1,3,1,2,3]];",
      "theme_compose_list=[[1,1,0,1,2,3,60]];",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto parsed = ParseCardCatalogue(text);
    EXPECT_EQ(parsed.items.cards, 0);
    EXPECT_TRUE(parsed.items.themes.empty());
    EXPECT_EQ(parsed.items.recipes, 0);
  }
}

TEST(CatalogueText, EveryCutOffPrefixOfAFixtureReadsSafely) {
  for (const char* name : {"compact.js", "spaced.js"}) {
    const std::string text = testing::ReadFixture(name);
    // Lengths are bytes, so some cuts fall inside a two-byte character, a quoted name or a marker.
    // The view has no terminator at the cut, so the parser must go by its length.
    for (std::size_t length = 0; length <= text.size(); ++length) {
      const auto parsed = ParseCardCatalogue(std::string_view(text).substr(0, length));
      // Just an upper limit can be checked here, as the number of complete items depends on where
      // the cut falls.
      EXPECT_LE(parsed.items.cards, static_cast<int>(kFixtureCards.size()));
    }
  }
}

TEST(CatalogueText, ShortNameFieldsUnquoteToEmptyText) {
  // Unquoting drops the first and last character, so a field of two characters or fewer leaves
  // nothing. The items still count as cards, since all four fields are there.
  const auto parsed = ParseCardCatalogue("var card_list=[[1,1,\"\",10],[2,1,x,10],[3,1,,10]];");
  EXPECT_EQ(parsed.catalogue.Card(1).name, "");
  EXPECT_EQ(parsed.catalogue.Card(2).name, "");
  EXPECT_EQ(parsed.catalogue.Card(3).name, "");
  EXPECT_EQ(parsed.items.cards, 3);
}

TEST(CatalogueText, LaterItemsOfTheSameIdWin) {
  const auto parsed = ParseCardCatalogue("var card_list=[[1,1,\"a\",10],[1,2,\"b\",20]];");
  EXPECT_EQ(parsed.catalogue.Card(1), (CardInfo{"b", "2", "20"}));
}

TEST(CatalogueText, ReadingKeepsEntriesTheTextDoesNotGive) {
  CardCatalogue catalogue;
  // Reading adds to the catalogue it is given and does not clear it: an entry missing from the new
  // text keeps its old value.
  catalogue.SetCard(9, {"kept", "1", "10"});
  ReadCardCatalogue("var card_list=[[1,1,\"a\",10]];", catalogue);
  EXPECT_EQ(catalogue.Card(9).name, "kept");
  EXPECT_EQ(catalogue.Card(1).name, "a");
}

TEST(CatalogueLookup, IdsOutsideTheTablesGiveEmptyEntriesAndAreNeverWritten) {
  CardCatalogue catalogue;
  // The extremes matter because index arithmetic such as id - 1, done before the range check,
  // would overflow. Card ids run from 1 to 600, theme ids from 1 to 100.
  const std::int64_t extremes[] = {std::numeric_limits<std::int64_t>::min(), -1, 0, 601,
                                   std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t id : extremes) {
    EXPECT_FALSE(catalogue.SetCard(id, {"x", "1", "10"}));
    EXPECT_FALSE(catalogue.SetRecipe(id, {"1,2,3", "60"}));
    EXPECT_EQ(catalogue.Card(id), CardInfo{});
    EXPECT_EQ(catalogue.Recipe(id), ComposeRecipe{});
  }
  EXPECT_TRUE(catalogue.SetCard(600, {"last", "1", "10"}));
  EXPECT_TRUE(catalogue.SetTheme(100, {"last", "0"}));
  EXPECT_FALSE(catalogue.SetTheme(101, {"x", "0"}));
  EXPECT_EQ(catalogue.Card(600).name, "last");
  EXPECT_EQ(catalogue.Theme(100).name, "last");
}

TEST(CatalogueLookup, ThemeNameOfACardFollowsItsThemeIdText) {
  const CardCatalogue catalogue = testing::FixtureCatalogue();
  // The card's theme id is text and is looked up as a number: card 12 has "3", which names the
  // third theme. An id outside the theme table or an empty one gives an empty name.
  EXPECT_EQ(catalogue.ThemeNameOf(catalogue.Card(12)), Gb("星辰"));
  EXPECT_EQ(catalogue.ThemeNameOf(CardInfo{"x", "101", "10"}), "");
  EXPECT_EQ(catalogue.ThemeNameOf(CardInfo{}), "");
}

TEST(RequiredCardNames, NamesTheThreeCardsInOrder) {
  const CardCatalogue catalogue = testing::FixtureCatalogue();
  // The result has three places unless the input is empty. "5" fills one and leaves two empty,
  // giving two trailing commas; unknown ids keep their place empty, so names stay in line with
  // ids; a fourth id is ignored.
  const struct {
    const char* ids;
    const char* names;  // UTF-8
  } cases[] = {
      {"1,2,12", "红宝石,蓝宝石,星光"},
      {"12,2,1", "星光,蓝宝石,红宝石"},
      {"", ""},
      {"5", "朝霞,,"},
      {"999,1,0", ",红宝石,"},
      {"1,2,3,4", "红宝石,蓝宝石,宝石王冠"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ids);
    EXPECT_EQ(catalogue.RequiredCardNames(c.ids), Gb(c.names));
  }
}

TEST(RequiredCardNames, TheFreeFunctionReadsTheProcessCatalogue) {
  // This object is shared by the whole process. The reset at the end keeps later tests from
  // finding these cards.
  Catalogue() = testing::FixtureCatalogue();
  EXPECT_EQ(RequiredCardNames("4,4,4"), Gb("晨露,晨露,晨露"));
  Catalogue() = CardCatalogue();
}

class LoadCardCatalogueTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ended the test early, so the local server's address does not stay
  // in place for other tests.
  void TearDown() override { transport::SetHosts(previousHosts_); }

  void PointStaticHostAt(const std::string& hostPort) {
    transport::SetHosts(transport::HostConfigForServer(hostPort));
  }

  // Read while the fixture object is being built, before a test body can change the hosts, so it
  // holds the earlier configuration.
  transport::HostConfig previousHosts_ = transport::Hosts();
  ui::ComboBox cards_{"组合框1"};
  ui::ComboBox purchase_{"组合框3"};
  ui::ComboBox refine_{"组合框4"};
  // Refers to the three boxes above: what is loaded through it shows up in them. It therefore has
  // to be declared after them.
  ThemeChoosers choosers_{cards_, purchase_, refine_};
};

// Joins each item's text and number as "text=number" in UTF-8, so one comparison covers both,
// their order and the item count.
std::vector<std::string> ItemTexts(const ui::ComboBox& box) {
  std::vector<std::string> texts;
  for (const auto& item : box.Items()) texts.push_back(text::Gb18030ToUtf8(item.text) + "=" + std::to_string(item.data));
  return texts;
}

TEST_F(LoadCardCatalogueTest, GetsTheScriptFromTheStaticHostAndFillsTheChoosers) {
  const std::string script = testing::ReadFixture("compact.js");
  // Filled by the server's handler and read after LoadCardCatalogue has returned with the answer.
  // They are declared before the server, which captures them by reference.
  std::string method, path, body;
  LocalHttpServer server([&](httplib::Server& s) {
    // Answers a GET for any path, so a wrong path shows as a failed comparison below and not as a
    // missing script.
    s.Get(R"(.*)", [&](const httplib::Request& request, httplib::Response& response) {
      method = request.method;
      path = request.path;
      body = request.body;
      response.set_content(script, "application/x-javascript");
    });
  });
  PointStaticHostAt(server.HostPort());
  // An item from before the load, used to show that loading appends to the choosers.
  cards_.AddItem("earlier", 77);

  CardCatalogue catalogue;
  const CatalogueLoadSummary summary = LoadCardCatalogue(choosers_, catalogue);

  EXPECT_EQ(method, "GET");
  EXPECT_EQ(path, "/card/mk/card_info.js");
  EXPECT_EQ(body, "");
  EXPECT_EQ(summary.bytes, script.size());
  EXPECT_EQ(summary.cards, 8);
  EXPECT_EQ(summary.themes, 3);
  EXPECT_EQ(summary.recipes, 3);
  EXPECT_EQ(catalogue.Card(3).name, Gb("宝石王冠"));
  EXPECT_EQ(ItemTexts(cards_), (std::vector<std::string>{"earlier=77", "宝石=1", "晨曦=2", "星辰=3"}))
      << "the choosers are not cleared first";
  EXPECT_EQ(ItemTexts(purchase_), (std::vector<std::string>{"宝石=1", "星辰=3"})) << "晨曦's flag is not \"0\"";
  EXPECT_EQ(ItemTexts(refine_), (std::vector<std::string>{"宝石=1", "晨曦=2", "星辰=3"}));
}

TEST_F(LoadCardCatalogueTest, FillsTheProcessCatalogueByDefault) {
  const std::string script = testing::ReadFixture("spaced.js");
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/card/mk/card_info.js", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(script, "application/x-javascript");
    });
  });
  PointStaticHostAt(server.HostPort());

  // Called without a catalogue, so the items go to the process catalogue, which is emptied again
  // at the end.
  LoadCardCatalogue(choosers_);
  EXPECT_EQ(Catalogue().Card(12), (CardInfo{Gb("星光"), "3", "10"}));
  Catalogue() = CardCatalogue();
}

TEST_F(LoadCardCatalogueTest, AFailedDownloadChangesNothing) {
  int closedPort = 0;
  {
    // Starting a server and letting it go at the end of this block yields a port that has just
    // been freed, so the connection is refused.
    LocalHttpServer gone([](httplib::Server&) {});
    closedPort = gone.port();
  }
  PointStaticHostAt("127.0.0.1:" + std::to_string(closedPort));
  CardCatalogue catalogue;
  catalogue.SetCard(1, {"kept", "1", "10"});
  cards_.AddItem("earlier", 1);

  const CatalogueLoadSummary summary = LoadCardCatalogue(choosers_, catalogue);

  // Zero bytes mark a failed download. The old card and the old chooser item both survive it, so a
  // failed reload does not cost the data already loaded.
  EXPECT_EQ(summary.bytes, 0u);
  EXPECT_EQ(summary.cards + summary.themes + summary.recipes, 0);
  EXPECT_EQ(catalogue.Card(1).name, "kept");
  EXPECT_EQ(cards_.Count(), 1);
  EXPECT_EQ(purchase_.Count(), 0);
  EXPECT_EQ(refine_.Count(), 0);
}

TEST_F(LoadCardCatalogueTest, AnAnswerWithoutListsLoadsNothing) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get(R"(.*)", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("<html>not found</html>", "text/html");
    });
  });
  PointStaticHostAt(server.HostPort());
  CardCatalogue catalogue;

  const CatalogueLoadSummary summary = LoadCardCatalogue(choosers_, catalogue);

  // The 404 page has a body, so bytes are counted although no list was found. Together with the
  // zero counts this tells a useless answer from a failed download, where bytes is 0.
  EXPECT_GT(summary.bytes, 0u);
  EXPECT_EQ(summary.cards + summary.themes + summary.recipes, 0);
  EXPECT_EQ(refine_.Count(), 0);
}

}  // namespace
}  // namespace tallowby::gamedata
