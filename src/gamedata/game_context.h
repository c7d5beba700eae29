// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every area of the game shares for the whole process: the login and profile state, the card
// catalogue, the activity log, and the refreshes that one area owns and others call after they
// changed something (a purchase re-reads the profile, a collect re-reads the stoves).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gamedata/account_snapshot.h"
#include "gamedata/activity_log.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "gamedata/notices.h"
#include "gamedata/retry_pause.h"
#include "goal/goal_state.h"
#include "runtime/signal.h"
#include "settings/settings_file.h"
#include "text/encoding.h"

namespace tallowby::ui {
class EditBox;
}

namespace tallowby::goal {
class GoalEngine;
}

namespace tallowby::gamedata {

// The refreshes of one area as other areas call them. The owning area's controller installs its
// own when it is created; one not installed does nothing.
struct SharedRefreshes {
  std::function<void()> profile;   // RefreshProfile
  std::function<bool()> boxIndex;  // RefreshBoxIndex: false when the boxes could not be read
  std::function<void()> stoves;    // RefreshStoveStatus

  void Profile() const { Run(profile); }
  // True when the box index was read, or when no refresh is installed (nothing to read it from).
  [[nodiscard]] bool BoxIndex() const { return !boxIndex || boxIndex(); }
  void Stoves() const { Run(stoves); }

 private:
  static void Run(const std::function<void()>& refresh) {
    if (refresh) refresh();
  }
};

// The market's purchase as refining and stealing call it: (theme id, card id) -> what came of it.
// The market controller installs it; until then nothing is bought.
using BuyCardOperation = std::function<Purchase(const std::string& themeId, const std::string& cardId)>;

// The activity log line for a config.ini that is refused because it holds `size` bytes.
inline std::string TooLargeSettingsLine(std::uintmax_t size) {
  return text::Gb("[信息]设置文件config.ini有" + std::to_string(size) +
                  "字节，超过1 MiB，不予读取也不写入：开关按关闭、炼卡顺序按空处理。请删除或改小该文件。\r\n");
}

class GameContext {
 public:
  explicit GameContext(ui::EditBox& activityLog, const CardCatalogue& catalogue = Catalogue())
      : catalogue(catalogue), log(activityLog) {}
  GameContext(const GameContext&) = delete;
  GameContext& operator=(const GameContext&) = delete;

  GameState state;
  const CardCatalogue& catalogue;
  ActivityLog log;
  // What stopped unattended work, for the front end to tell the player once per cause.
  Notices notices;
  // How long the unattended work waits after the service refused or failed a request.
  RetryPause retryPause;
  // Emitted after a read of the boxes found room in the ExchangeBox, so work that stopped for a
  // full box (a collect the service refused) can go on at once.
  runtime::Signal<> exchangeBoxHasRoom;
  // Emitted when the player picks a card in the ExchangeBox list: the boxes own the list, the
  // market gives that card for the armed exchange.
  runtime::Signal<> exchangeBoxCardPicked;
  SharedRefreshes refresh;
  BuyCardOperation buyCard;
  // Where the theme goal stands; the goal engine keeps it, the snapshot carries it.
  goal::GoalProgress goal;
  // The account's goal engine (the client core sets it; null without one). Pages start and stop
  // the goal through it.
  goal::GoalEngine* goalEngine = nullptr;
  // Emitted after the goal's progress changed (a re-plan, a start, a stop).
  runtime::Signal<> goalChanged;
  // Opens the web window (item 打开网页窗口 of the stove page's menu 炼卡); the web window's
  // controller installs it, until then the item does nothing.
  std::function<void()> openWebWindow;
  // The logged-in account's settings file; none before the first login. Consumers read their key
  // at the moment of use. Set through UseSettings.
  std::optional<settings::SettingsFile> settings;
  // The account's published snapshots (account_snapshot.h); last, as it reads every part above.
  SnapshotPublisher snapshots{*this};

  // Makes `file` the settings every consumer reads from now on (a login as another account
  // brings that account's file). A file refused for its size is told in the activity log.
  void UseSettings(settings::SettingsFile file) {
    settings.emplace(std::move(file));
    settings->OnTooLarge([this](const std::filesystem::path&, std::uintmax_t size) {
      log.Append(TooLargeSettingsLine(size));
    });
  }

  // A setting's text; empty without a settings file.
  std::string Setting(std::string_view key) const { return settings ? settings->Read(key) : std::string(); }
  // Whether a switch is on; off without a settings file.
  bool IsOn(std::string_view key) const { return settings && settings->IsOn(key); }
  // Stores a setting; false when there is no settings file or the write failed.
  [[nodiscard]] bool WriteSetting(std::string_view key, std::string_view value) const {
    return settings && settings->Write(key, value);
  }
  [[nodiscard]] Purchase BuyCard(const std::string& themeId, const std::string& cardId) const {
    return buyCard ? buyCard(themeId, cardId) : Purchase::kNotBought;
  }
};

}  // namespace tallowby::gamedata
