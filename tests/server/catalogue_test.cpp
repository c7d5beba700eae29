// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "gamedata/card_catalogue.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

// Checks the embedded catalogue, the parser of its line format and the script it writes for the
// client. Parse takes theme and card lines and refuses broken text with the line and the problem;
// a name must also survive the client's reading by bytes. CardInfoScript writes the same data in
// two layouts, and the round trip gives each to the client's own parser, which must find the same
// cards, themes and recipes.
TEST(EmbeddedCatalogue, HoldsAboutSixtyThemesWithBaseAndRefinedCards) {
  const Catalogue& catalogue = Catalogue::Embedded();
  EXPECT_GE(catalogue.Themes().size(), 55U);
  EXPECT_LE(catalogue.Themes().size(), 100U);
  int flagged = 0;
  for (const auto& [id, theme] : catalogue.Themes()) {
    flagged += theme.flag != 0;
    std::set<int> prices;
    // Cards of a theme may share a price, so a set is enough: what counts is that 10, 20 and 40
    // each occur.
    for (int card : theme.cards) prices.insert(catalogue.Card(card)->price);
    EXPECT_TRUE(prices.contains(10)) << theme.id;
    EXPECT_TRUE(prices.contains(20)) << theme.id;
    EXPECT_TRUE(prices.contains(40)) << theme.id;
  }
  EXPECT_GT(flagged, 0);
  for (const auto& [id, card] : catalogue.Cards()) {
    EXPECT_GE(id, 1);
    EXPECT_LE(id, kMaxCardId);
    // Refining is tied to the price: a card at kMarketPrice must have no recipe, and a card at
    // another price must have one.
    EXPECT_EQ(card.Refinable(), card.price != kMarketPrice) << id;
  }
}

struct BadLine {
  const char* text;
  const char* problem;
};

TEST(CatalogueParse, RejectsBrokenDataWithItsLine) {
  const std::string theme = "theme 1 0 甲乙\n";
  const std::string base = "card 1 1 10 甲一\ncard 2 1 10 甲二\ncard 3 1 10 甲三\n";
  // Each text is parsed after a good line for theme 1, so that id is already taken. The bad names
  // under id 1 must still be reported as bad names and not just as a repeated id.
  const BadLine cases[] = {
      {"theme 101 0 甲乙\n", "theme id out of range"},
      {"theme 1 0 甲乙\ntheme 1 0 丙丁\n", "theme id repeated"},
      {"theme 1 0 甲,乙\n", "name holds a reserved character"},
      {"theme 1 0 \"甲\"\n", "name holds a reserved character"},
      {"card 601 1 10 甲一\n", "card id out of range"},
      {"card 1 1 10 甲一 1,2 60\n", "a recipe names three cards"},
      {"card 1 1 10 甲一 1,2,x 60\n", "bad recipe card id"},
      {"stove 1\n", "unknown line kind"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Catalogue::Parse(theme + c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.text << " -> " << error;
    EXPECT_NE(error.find("line "), std::string::npos) << error;
  }
  std::string error;
  // Cards 1 to 3 are defined, 9 is not.
  EXPECT_FALSE(Catalogue::Parse(theme + base + "card 4 1 20 甲四 1,2,9 60\n", &error));
  EXPECT_NE(error.find("unknown card"), std::string::npos) << error;
  // Card 4 costs 10, just like its three sources. Equal is not enough: a source must cost less
  // than the card made from it.
  EXPECT_FALSE(Catalogue::Parse(theme + base + "card 4 1 10 甲四 1,2,3 60\n", &error));
  EXPECT_NE(error.find("not cheaper"), std::string::npos) << error;
}

// A name is refused when it has no GBK form, and also when its GBK bytes include one that the
// script uses as a sign, even though the UTF-8 text shows no such sign.
TEST(CatalogueParse, NamesMustSurviveTheClientsByteSplitting) {
  // U+20000 lies outside GBK; a name must be written in the client's code page.
  std::string error;
  EXPECT_FALSE(Catalogue::Parse("theme 1 0 甲\xF0\xA0\x80\x80\n", &error));
  EXPECT_NE(error.find("GBK"), std::string::npos) << error;
  // 乚 is 81 5D in GBK: its trail byte is "]", which would cut the theme's card list short.
  EXPECT_FALSE(Catalogue::Parse("theme 1 0 乚乚\n", &error));
  EXPECT_NE(error.find("reserved byte"), std::string::npos) << error;
}

TEST(CardInfoScript, BothLayoutsKeepTheirMarkersAndShapes) {
  const Catalogue& catalogue = Catalogue::Embedded();
  const std::string compact = catalogue.CardInfoScript(CatalogueLayout::kCompact);
  const std::string spaced = catalogue.CardInfoScript(CatalogueLayout::kSpaced);
  EXPECT_FALSE(text::StartsWith(compact, "//theme_id"));
  EXPECT_TRUE(text::StartsWith(spaced, "//theme_id"));
  // Lines end in a bare LF here, which is why removing LF below is enough to join them.
  EXPECT_EQ(spaced.find('\r'), std::string::npos);
  for (const char* marker : {"var card_list=[[", "theme_card_list=[[", "theme_compose_list=[[", "var gift_list=[["}) {
    EXPECT_NE(text::Find(compact, marker), -1) << marker;
  }
  // In this layout a marker may be spread over several lines, so it is looked for after the lines
  // are joined.
  const std::string joined = text::ReplaceAll(spaced, "\n", "");
  for (const char* marker : {"var card_list = [[", "theme_card_list = [[", "theme_compose_list = [["}) {
    EXPECT_NE(text::Find(joined, marker), -1) << marker;
  }
}

// The catalogue read back by the client's own reader equals the service's catalogue.
class CardInfoRoundTrip : public ::testing::TestWithParam<CatalogueLayout> {};

TEST_P(CardInfoRoundTrip, ClientReaderGetsEveryCardThemeAndRecipe) {
  const Catalogue& catalogue = Catalogue::Embedded();
  const auto parsed = gamedata::ParseCardCatalogue(catalogue.CardInfoScript(GetParam()));
  EXPECT_EQ(parsed.items.cards, static_cast<int>(catalogue.Cards().size()));
  EXPECT_EQ(parsed.items.themes.size(), catalogue.Themes().size());
  for (const auto& [id, card] : catalogue.Cards()) {
    // The client keeps numbers as text, so the expected values are turned into strings: a price of
    // 10 must read back as "10".
    const auto& read = parsed.catalogue.Card(id);
    EXPECT_EQ(text::Gb18030ToUtf8(read.name), card.name) << id;
    EXPECT_EQ(read.themeId, std::to_string(card.themeId)) << id;
    EXPECT_EQ(read.price, std::to_string(card.price)) << id;
    const auto& recipe = parsed.catalogue.Recipe(id);
    if (card.Refinable()) {
      // Sources 1, 2 and 3 must read back as "1,2,3", in the same order and without spaces.
      EXPECT_EQ(recipe.requiredIds, std::to_string(card.sources[0]) + "," + std::to_string(card.sources[1]) + "," +
                                        std::to_string(card.sources[2]))
          << id;
      EXPECT_EQ(recipe.refineSeconds, std::to_string(card.refineSeconds)) << id;
    } else {
      // A card without sources can still be looked up and gives an empty recipe.
      EXPECT_EQ(recipe.requiredIds, "") << id;
    }
  }
  for (const auto& [id, theme] : catalogue.Themes()) {
    const auto& read = parsed.catalogue.Theme(id);
    EXPECT_EQ(text::Gb18030ToUtf8(read.name), theme.name) << id;
    EXPECT_EQ(read.themeFlag, std::to_string(theme.flag)) << id;
  }
}

// One parser has to read both layouts, so the same checks run for each.
INSTANTIATE_TEST_SUITE_P(Layouts, CardInfoRoundTrip,
                         ::testing::Values(CatalogueLayout::kCompact, CatalogueLayout::kSpaced));

}  // namespace
}  // namespace tallowby::server
