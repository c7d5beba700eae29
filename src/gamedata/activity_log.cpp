#include "gamedata/activity_log.h"

#include "runtime/clock.h"

namespace tallowby::gamedata {

void AppendActivity(ui::MainWindow& window, std::string_view message) {
  window.activityLog.Append(runtime::TimeStamp() + std::string(message));
}

}  // namespace tallowby::gamedata
