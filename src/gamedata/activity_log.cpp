#include "gamedata/activity_log.h"

#include "transport/game_request.h"

namespace tallowby::gamedata {

void AppendActivity(ui::MainWindow& window, std::string_view message) {
  window.activityLog.Append(transport::TimeStamp() + std::string(message));
}

}  // namespace tallowby::gamedata
