// SPDX-License-Identifier: GPL-3.0-or-later
// The account snapshot of a full account: the 600-card catalogue, both boxes full, five stoves
// refining, both markets, orders and switches in a real config.ini, 200 activity lines and an open
// notice. Publishing (with nothing changed, after a stove tick, after a change of every part),
// taking the latest from another reader, and writing its JSON.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/snapshot_json.h"
#include "generated_catalogue.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/controls.h"

namespace tallowby::bench {
namespace {

constexpr int kExchangeSlots = 100;
constexpr int kSafeSlots = 100;
constexpr int kStoves = 5;
constexpr int kMarketCards = 8;

// A scratch folder for the account's config.ini, removed at the end.
class Folder {
 public:
  Folder() : path_(std::filesystem::temp_directory_path() / ("tallowby-snapshot-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string Order(int first, int count) {
  std::string order;
  for (int i = 0; i < count; ++i) order += std::to_string(first + i) + "|";
  return order;
}

class FullAccount {
 public:
  FullAccount()
      : catalogue_(gamedata::ParseCardCatalogue(GeneratedCatalogue(CatalogueLayout::Compact)).catalogue),
        box_("信息提示编辑框", {}, ui::EditBox::Kind::MultiLine),
        context(box_, catalogue_) {
    std::ofstream(folder_.Path() / "config.ini", std::ios::binary)
        << text::Gb("[10001]\r\n自动取卡=1\r\n自动偷炉=1\r\n自动炼卡=1\r\n自动购卡=1\r\n指定偷炉号=1\r\n"
                    "指定偷炉炼账号=20002\r\n指定换卡号=0\r\n") +
               text::Gb("自炉炼卡顺序=") + Order(101, 30) + "\r\n" + text::Gb("偷炉炼卡顺序=") + Order(401, 30) + "\r\n";
    // Written an hour ago, as an account's file is: one just written is read again at each use
    // until its time stamp is safely past (see IniFile).
    std::filesystem::last_write_time(folder_.Path() / "config.ini",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    context.UseSettings(settings::SettingsFile(folder_.Path(), "10001"));

    gamedata::GameState& state = context.state;
    state.session.qq = "10001";
    state.profile = {text::Gb("魔卡玩家"), 45, "1", 123456, 987654, kExchangeSlots, kSafeSlots, 3};
    state.exchangeBoxCount = kExchangeSlots;
    state.safeBoxCount = kSafeSlots;
    state.exchangeBoxFull = gamedata::BoxFull::kYes;
    state.boxes.read = true;
    for (int slot = 0; slot < kExchangeSlots; ++slot) {
      const int card = 1 + (slot * 7) % 600;
      state.boxes.exchange.push_back({slot, card, ThemeOf(card), 0, 0});
    }
    for (int slot = 0; slot < kSafeSlots; ++slot) {
      const int card = 1 + (slot * 11) % 600;
      state.boxes.safe.push_back({slot, card, ThemeOf(card), slot % 3 == 0 ? 1 : 0, 0});
    }
    state.stoves.serverTime = 1765713600;
    for (int i = 0; i < kStoves; ++i) {
      gamedata::StoveRow row;
      row.line = i + 1;
      row.slot = i + 1;
      row.kind = i == 4 ? gamedata::StoveRowKind::kOwnInFriendStove : gamedata::StoveRowKind::kOwn;
      row.opuin = i == 4 ? "20002" : "0";
      row.cardId = 200 + i;
      row.themeId = ThemeOf(row.cardId);
      row.startTime = 1765710000;
      row.refineSeconds = 3600 * (i + 1);
      row.secondsLeft = 3600 * (i + 1) - 3600;
      row.type = "0";
      state.stoves.rows.push_back(row);
    }
    state.market.read = true;
    for (int i = 0; i < kMarketCards; ++i) {
      state.market.current.push_back(300 + i);
      state.market.next.push_back(500 + i);
    }
    state.market.secondsToChange = 1800;
    for (int i = 0; i < 200; ++i) {
      context.log.Append(text::Gb("[取卡]您从炼卡炉取出【" + std::to_string(i) + "号卡片】魔法卡片，经验增加了10点\r\n"));
    }
    context.notices.Raise(gamedata::NoticeCause::kExchangeBoxFull);
    context.snapshots.Publish();
  }

  std::int64_t ThemeOf(std::int64_t card) const { return text::ToInt64(catalogue_.Card(card).themeId); }

 private:
  Folder folder_;
  gamedata::CardCatalogue catalogue_;
  ui::EditBox box_;

 public:
  gamedata::GameContext context;
};

void BM_SnapshotPublishUnchanged(benchmark::State& state) {
  FullAccount account;
  for (auto _ : state) account.context.snapshots.Publish();
  state.counters["version"] = static_cast<double>(account.context.snapshots.Latest()->version);
}
BENCHMARK(BM_SnapshotPublishUnchanged)->Unit(benchmark::kMicrosecond);

// The stove timer's second: one countdown changes.
void BM_SnapshotPublishStoveTick(benchmark::State& state) {
  FullAccount account;
  auto& left = account.context.state.stoves.rows[0].secondsLeft;
  for (auto _ : state) {
    *left -= 1;
    account.context.snapshots.Publish();
  }
}
BENCHMARK(BM_SnapshotPublishStoveTick)->Unit(benchmark::kMicrosecond);

// Every part but the settings new at once: coins, a slot of each box, a stove, the market, a log
// line (the line itself publishes once more, as in the program) and a notice. (A changed setting
// costs its atomic file write, which says nothing about the snapshot.)
void BM_SnapshotPublishEverythingChanged(benchmark::State& state) {
  FullAccount account;
  gamedata::GameContext& context = account.context;
  int turn = 0;
  for (auto _ : state) {
    ++turn;
    context.state.profile.money += 1;
    context.state.boxes.exchange[0].cardId = 1 + turn % 600;
    context.state.boxes.safe[0].status = turn % 2;
    *context.state.stoves.rows[1].secondsLeft -= 1;
    context.state.market.secondsToChange -= 1;
    context.log.Append(text::Gb("[信息]又一行\r\n"));
    context.notices.Set(gamedata::NoticeCause::kStealRefused, turn % 2 == 0);
    context.snapshots.Publish();
  }
}
BENCHMARK(BM_SnapshotPublishEverythingChanged)->Unit(benchmark::kMicrosecond);

// What a reader on another thread pays for the latest snapshot.
void BM_SnapshotLatest(benchmark::State& state) {
  FullAccount account;
  for (auto _ : state) benchmark::DoNotOptimize(account.context.snapshots.Latest());
}
BENCHMARK(BM_SnapshotLatest);

void BM_SnapshotJson(benchmark::State& state) {
  FullAccount account;
  const auto snapshot = account.context.snapshots.Latest();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = gamedata::SnapshotJson(*snapshot, account.context.catalogue);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotJson)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallowby::bench
