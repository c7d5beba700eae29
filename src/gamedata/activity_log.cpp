#include "gamedata/activity_log.h"

#include <string>

#include "runtime/clock.h"
#include "ui/controls.h"

namespace tallowby::gamedata {

void ActivityLog::Append(std::string_view message) { box_.Append(runtime::TimeStamp() + std::string(message)); }

}  // namespace tallowby::gamedata
