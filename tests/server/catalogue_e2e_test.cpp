// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own start-up loading of the catalogue, from the running service.

#include <gtest/gtest.h>

#include "gamedata/card_catalogue.h"
#include "server/catalogue.h"
#include "server/game_server.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/controls.h"

namespace tallowby::server {
namespace {

// Runs the client's own catalogue loading against a service started in the test, once for each
// script layout. The test points the client's hosts at the running service, loads into three combo
// boxes and a catalogue, and compares the result with the embedded catalogue. The earlier hosts
// are put back before the comparisons.
class CatalogueFromService : public ::testing::TestWithParam<CatalogueLayout> {};

TEST_P(CatalogueFromService, LoadCardCatalogueGetsTheServicesCatalogueAndThemes) {
  ServerOptions options = testing::TestOptions();
  options.catalogueLayout = GetParam();
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  const transport::HostConfig previous = transport::Hosts();
  // Must follow Start, since the address uses the port of the running service.
  transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(server.Port())));

  ui::ComboBox cards("组合框1"), purchase("组合框3"), refine("组合框4");
  gamedata::CardCatalogue loaded;
  const auto summary = gamedata::LoadCardCatalogue({cards, purchase, refine}, loaded);
  transport::SetHosts(previous);

  const Catalogue& catalogue = Catalogue::Embedded();
  EXPECT_EQ(summary.cards, static_cast<int>(catalogue.Cards().size()));
  EXPECT_EQ(summary.themes, static_cast<int>(catalogue.Themes().size()));
  // This box lists themes and not cards, so its count is that of the themes.
  EXPECT_EQ(cards.Count(), static_cast<int>(catalogue.Themes().size()));
  int purchasable = 0;
  for (const auto& [id, theme] : catalogue.Themes()) purchasable += theme.flag == 0;
  // Themes with a flag other than 0 are left out of this box.
  EXPECT_EQ(purchase.Count(), purchasable);
  for (const auto& [id, card] : catalogue.Cards()) {
    // The client keeps names in GB18030 and prices as text.
    EXPECT_EQ(text::Gb18030ToUtf8(loaded.Card(id).name), card.name) << id;
    EXPECT_EQ(loaded.Card(id).price, std::to_string(card.price)) << id;
    if (card.Refinable()) {
      EXPECT_EQ(loaded.Recipe(id).refineSeconds, std::to_string(card.refineSeconds)) << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CatalogueFromService,
                         ::testing::Values(CatalogueLayout::kCompact, CatalogueLayout::kSpaced));

}  // namespace
}  // namespace tallowby::server
