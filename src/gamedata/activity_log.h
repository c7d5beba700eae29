#pragma once
// The activity log: the main window's 信息提示编辑框, one line per action.

#include <string_view>

namespace tallowby::ui {
class EditBox;
}

namespace tallowby::gamedata {

class ActivityLog {
 public:
  explicit ActivityLog(ui::EditBox& box) : box_(box) {}

  // Appends the time stamp and `message` (which carries its own "\r\n") at the end of the log.
  void Append(std::string_view message);

 private:
  ui::EditBox& box_;
};

}  // namespace tallowby::gamedata
