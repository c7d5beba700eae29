// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "runtime/clock.h"
#include "text/log_text.h"
#include "ui/controls.h"

namespace tallowby::gamedata {

// Keeps activity lines in a capped text box with a numbered queue of recent lines beside it, and
// offers a file that rotates by size. A message is stamped, escaped and numbered once, then goes
// to the queue, the box and the signal in that order. The file half works apart from the log: it
// takes raw bytes once Open has succeeded, and its running size_ decides when Write calls Rotate.
ActivityLog::ActivityLog(ui::EditBox& box) : box_(box) { box_.SetMaxLines(kMaxLines); }

void ActivityLog::Append(std::string_view message) {
  constexpr std::string_view kLineEnd = "\r\n";
  const bool ended = message.ends_with(kLineEnd);
  // The line end comes off before escaping, which would otherwise show it as text, and goes back
  // on for the box only.
  if (ended) message.remove_suffix(kLineEnd.size());
  std::string line = runtime::TimeStamp() + text::EscapeControlBytes(text::Excerpt(message, kMaxMessageBytes));
  // Numbered before the box hears of it: a handler of the box that logs a line of its own gets the
  // next number, so the numbers stay in the order of the lines.
  if (recent_.size() == kRecentLines) recent_.pop_front();
  recent_.push_back({++lastSequence_, line});
  recentList_.reset();
  if (ended) line += kLineEnd;
  box_.Append(line);
  appended.Emit();
}

std::shared_ptr<const RecentLines> ActivityLog::Recent() const {
  // Built on demand, so a burst of appends with no reader in between copies the queue at most
  // once.
  if (!recentList_) recentList_ = std::make_shared<const RecentLines>(recent_.begin(), recent_.end());
  return recentList_;
}

RotatingLogFile::RotatingLogFile(std::filesystem::path path, std::uintmax_t maxBytes, int keptFiles)
    : path_(std::move(path)), maxBytes_(maxBytes), keptFiles_(keptFiles) {}

RotatingLogFile::~RotatingLogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RotatingLogFile::Open() {
  if (fd_ >= 0) return true;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat info {};
  size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  return true;
}

std::filesystem::path RotatingLogFile::Numbered(int n) const {
  std::filesystem::path numbered = path_;
  numbered += "." + std::to_string(n);
  return numbered;
}

void RotatingLogFile::Rotate() {
  std::error_code ignored;
  if (keptFiles_ <= 0) {
    if (::ftruncate(fd_, 0) == 0) size_ = 0;
    return;
  }
  std::filesystem::remove(Numbered(keptFiles_), ignored);
  // Highest number first: with three kept, .2 becomes .3 before .1 becomes .2, so no rename lands
  // on a file still to be moved.
  for (int n = keptFiles_ - 1; n >= 1; --n) {
    std::filesystem::rename(Numbered(n), Numbered(n + 1), ignored);
  }
  std::error_code error;
  std::filesystem::rename(path_, Numbered(1), error);
  if (error) return;
  const int fresh = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fresh < 0) return;
  ::close(fd_);
  fd_ = fresh;
  size_ = 0;
}

bool RotatingLogFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  // An empty file is not rotated, so a write larger than maxBytes_ still goes out whole and costs
  // no kept file.
  if (size_ > 0 && size_ + bytes.size() > maxBytes_) Rotate();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_ += static_cast<std::uintmax_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace tallowby::gamedata
