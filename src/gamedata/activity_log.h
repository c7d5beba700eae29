#pragma once
// The activity log: the main window's 信息提示编辑框, one line per action.

#include <string_view>

#include "ui/main_window.h"

namespace tallowby::gamedata {

// Appends the time stamp and `message` (which carries its own "\r\n") at the end of the log.
void AppendActivity(ui::MainWindow& window, std::string_view message);

}  // namespace tallowby::gamedata
