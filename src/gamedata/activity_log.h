#pragma once
// The activity log: the main window's 信息提示编辑框, one line per action.

#include <cstddef>
#include <string_view>

namespace tallowby::ui {
class EditBox;
}

namespace tallowby::gamedata {

class ActivityLog {
 public:
  // A message is cut to this many bytes: card names and other texts in it come from the service.
  static constexpr std::size_t kMaxMessageBytes = 4096;

  explicit ActivityLog(ui::EditBox& box) : box_(box) {}

  // Appends the time stamp and `message` (which carries its own "\r\n") at the end of the log.
  // Control bytes before that line end are shown escaped (text::EscapeControlBytes), so a text
  // from the service can neither break the line nor forge another one.
  void Append(std::string_view message);

 private:
  ui::EditBox& box_;
};

}  // namespace tallowby::gamedata
