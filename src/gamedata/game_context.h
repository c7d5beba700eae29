#pragma once
// What every area of the game shares for the whole process: the login and profile state, the card
// catalogue, the activity log, and the refreshes that one area owns and others call after they
// changed something (a purchase re-reads the profile, a collect re-reads the stoves).

#include <functional>

#include "gamedata/activity_log.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"

namespace tallowby::ui {
class EditBox;
}

namespace tallowby::gamedata {

// The refreshes of one area as other areas call them. The owning area's controller installs its
// own when it is created; one not installed does nothing.
struct SharedRefreshes {
  std::function<void()> profile;   // RefreshProfile
  std::function<void()> boxIndex;  // RefreshBoxIndex
  std::function<void()> stoves;    // RefreshStoveStatus

  void Profile() const { Run(profile); }
  void BoxIndex() const { Run(boxIndex); }
  void Stoves() const { Run(stoves); }

 private:
  static void Run(const std::function<void()>& refresh) {
    if (refresh) refresh();
  }
};

class GameContext {
 public:
  explicit GameContext(ui::EditBox& activityLog, const CardCatalogue& catalogue = Catalogue())
      : catalogue(catalogue), log(activityLog) {}
  GameContext(const GameContext&) = delete;
  GameContext& operator=(const GameContext&) = delete;

  GameState state;
  const CardCatalogue& catalogue;
  ActivityLog log;
  SharedRefreshes refresh;
};

}  // namespace tallowby::gamedata
