// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity log: the main window's 信息提示编辑框, one line per action, and the file a run
// without a window keeps it in.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/signal.h"

namespace tallowby::ui {
class EditBox;
}

namespace tallowby::gamedata {

// One line of the activity log as it went into the box, numbered in the order it was appended.
struct LoggedLine {
  // 1 for the first line of the run, one more for each line after it: a reader that saw lines up
  // to N asks for the lines after N.
  std::uint64_t sequence = 0;
  std::string text;  // GB18030, with its time stamp, without its line end
  bool operator==(const LoggedLine&) const = default;
};

// The latest lines, oldest first.
using RecentLines = std::vector<LoggedLine>;

class ActivityLog {
 public:
  // A message is cut to this many bytes: card names and other texts in it come from the service.
  static constexpr std::size_t kMaxMessageBytes = 4096;
  // The log keeps this many of its latest lines; a run of weeks must not grow without end.
  static constexpr std::size_t kMaxLines = 5000;
  // The numbered lines kept for readers outside the window (the account snapshot).
  static constexpr std::size_t kRecentLines = 200;

  // Limits `box` to kMaxLines lines.
  explicit ActivityLog(ui::EditBox& box);

  // Appends the time stamp and `message` (which carries its own "\r\n") at the end of the log.
  // Control bytes before that line end are shown escaped (text::EscapeControlBytes), so a text
  // from the service can neither break the line nor forge another one.
  // Emits `appended` once the line is in the box and among the recent lines.
  void Append(std::string_view message);

  // The sequence number of the last line appended; 0 before the first.
  std::uint64_t LastSequence() const { return lastSequence_; }
  // The last kRecentLines lines. The same list is handed out until the next Append, so a reader
  // may keep it as long as it likes.
  std::shared_ptr<const RecentLines> Recent() const;

  runtime::Signal<> appended;

 private:
  ui::EditBox& box_;
  std::deque<LoggedLine> recent_;
  std::uint64_t lastSequence_ = 0;
  mutable std::shared_ptr<const RecentLines> recentList_;
};

// A log file that is appended to and rotated by size: a line that would take the file past
// `maxBytes` first moves it to "<name>.1" (".1" to ".2" and so on; the oldest beyond `keptFiles`
// is removed), and a new file is begun. The file is created 0666 less the umask.
class RotatingLogFile {
 public:
  static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{8} << 20;
  static constexpr int kKeptFiles = 3;

  explicit RotatingLogFile(std::filesystem::path path, std::uintmax_t maxBytes = kMaxBytes,
                           int keptFiles = kKeptFiles);
  ~RotatingLogFile();
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Opens (creating) the file for appending; false when it cannot be opened.
  [[nodiscard]] bool Open();
  bool IsOpen() const { return fd_ >= 0; }
  // Appends `bytes` whole (rotating first when they would not fit); false when they were not
  // written. A rotation that fails leaves the lines going on into the current file.
  bool Write(std::string_view bytes);

 private:
  void Rotate();
  std::filesystem::path Numbered(int n) const;

  std::filesystem::path path_;
  std::uintmax_t maxBytes_;
  int keptFiles_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

}  // namespace tallowby::gamedata
