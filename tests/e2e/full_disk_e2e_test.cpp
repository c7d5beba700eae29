// SPDX-License-Identifier: GPL-3.0-or-later
// The stove automation against the real local service whose database disk is full: the service
// reads its state but answers every change with its busy text (HTTP 500). For a minute of the
// stove timer the client must not believe a single collect or refine: the order stays, the log
// says what failed and how often, and once the disk has room the cycle goes on where it stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/catalogue_picks.h"
#include "e2e/failing_sqlite_vfs.h"
#include "gamedata/card_catalogue.h"
#include "settings/settings_file.h"
#include "support/stove_service_fixture.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/stove_page.h"

namespace tallowby::e2e {
namespace {

using text::Gb;
namespace keys = settings::keys;

constexpr char kQq[] = "10001";
constexpr int kRefineSeconds = 5;
constexpr int kMinute = 60;

using testing::NameOf;
using testing::SourcesOf;

// Two refinable cards of offered themes whose recipes share no card.
std::vector<int> TwoTargets() {
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  std::vector<int> targets;
  std::set<int> used;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < 2; ++id) {
    const std::vector<int> sources = SourcesOf(id);
    if (sources.size() != 3 || std::set<int>(sources.begin(), sources.end()).size() != 3) continue;
    if (catalogue.Theme(text::ToInt64(catalogue.Card(id).themeId)).themeFlag != "0") continue;
    if (std::ranges::any_of(sources, [&](int s) { return used.contains(s); })) continue;
    targets.push_back(id);
    used.insert(sources.begin(), sources.end());
  }
  return targets;
}

class FullDisk : public StoveServiceFixture {
 protected:
  FullDisk() : StoveServiceFixture(kRefineSeconds) {}

  void ConfigureService(server::ServerOptions& options) override {
    StoveServiceFixture::ConfigureService(options);
    options.db = database_;
  }

  void Set(std::string_view key, const std::string& utf8) { ASSERT_TRUE(client_->Context().WriteSetting(key, Gb(utf8))); }
  void Put(int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", std::string("qq=") + kQq + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }

  void Refine(int card) {
    ui::StovePage& page = client_->Window().stove;
    const std::string themeId = gamedata::Catalogue().Card(card).themeId;
    for (int index = 0; index < page.recipeThemeChooser.Count(); ++index) {
      if (std::to_string(page.recipeThemeChooser.ItemData(index)) == themeId) page.recipeThemeChooser.SetCurrentIndex(index);
    }
    for (int row = 0; row < page.recipeList.RowCount(); ++row) {
      if (page.recipeList.Cell(row, ui::RecipeColumn::kCardId) != std::to_string(card)) continue;
      page.recipeList.RightClick(row);
      page.refineMenu.Choose(ui::RefineMenuItem::kRefine);
      return;
    }
    ADD_FAILURE() << "card " << card << " is not in the recipe list";
  }

  static std::size_t Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  std::string database_ = (dir_.Path() / "local-game.db").string();
  FailingSqliteVfs disk_{database_};
};

TEST_F(FullDisk, AMinuteOfRefusedCollectsChangesNeitherTheOrderNorTheLogsTruth) {
  loginScript = TypeLogin(kQq, "secret", kCode);
  app::Client& client = NewClient();
  ASSERT_TRUE(client.RunCreationSequence());
  const std::vector<int> targets = TwoTargets();
  ASSERT_EQ(targets.size(), 2u);
  const int a = targets[0], b = targets[1];
  for (int slot = 0; slot < 10; ++slot) Put(0, slot, 0);
  for (int k = 0; k < 3; ++k) {
    Put(0, k, SourcesOf(a)[static_cast<std::size_t>(k)]);
    Put(0, 3 + k, SourcesOf(b)[static_cast<std::size_t>(k)]);
  }
  Set(keys::kAutoCollect, "1");
  Set(keys::kAutoRefine, "1");
  const std::string order = std::to_string(b) + "|" + std::to_string(a) + "|";
  Set(keys::kRefineOrder, order);
  Refine(a);
  ASSERT_NE(StoveAnswerOf(kQq).find(" id=\"" + std::to_string(a) + "\""), std::string::npos) << "a refines";

  disk_.SetFull(true);
  const std::size_t fullStart = LogSize();
  RunSeconds(kMinute, [] { return false; });

  const std::vector<std::string> lines = LogLinesFrom(fullStart);
  const std::string failed = "[取卡失败]没有从炼卡炉取出【" + NameOf(a) + "】魔法卡片，服务器回答：服务器忙，请稍后再试";
  EXPECT_EQ(Starting(lines, "[取卡]"), 0u);
  EXPECT_EQ(Starting(lines, "[炼卡]"), 0u);
  // Ready after 5 s; tried then and 5, 10 and 20 s later: four requests, not fifty-five.
  EXPECT_GE(Starting(lines, failed), 2u);
  EXPECT_LE(Starting(lines, failed), 4u);
  EXPECT_EQ(Starting(lines, failed), lines.size()) << "nothing else is logged";
  EXPECT_EQ(Setting(keys::kRefineOrder), Gb(order)) << "the order keeps its head";
  EXPECT_GT(disk_.RefusedWrites(), 0);
  EXPECT_NE(StoveAnswerOf(kQq).find(" id=\"" + std::to_string(a) + "\""), std::string::npos) << "a is still in its stove";

  // Room on the disk: at the next try the card comes out and the order's head goes in.
  disk_.SetFull(false);
  const std::size_t roomStart = LogSize();
  const std::string collected = "[取卡]您从炼卡炉取出【" + NameOf(a) + "】魔法卡片";
  RunSeconds(kMinute, [&] { return Starting(LogLinesFrom(roomStart), collected) > 0; });
  EXPECT_EQ(LogLinesFrom(roomStart),
            (std::vector<std::string>{collected, "[炼卡]你增加要练【" + NameOf(b) + "】卡片到炼炉！"}));
  EXPECT_EQ(Setting(keys::kRefineOrder), Gb(std::to_string(a) + "|"));
  EXPECT_NE(StoveAnswerOf(kQq).find(" id=\"" + std::to_string(b) + "\""), std::string::npos) << "b refines";
}

}  // namespace
}  // namespace tallowby::e2e
