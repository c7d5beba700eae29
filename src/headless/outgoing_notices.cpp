// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/outgoing_notices.h"

#include <chrono>

#include "app/client.h"
#include "notify/notifier.h"
#include "notify/notify_settings.h"
#include "text/encoding.h"

namespace tallowby::headless {

// Passes the accounts' notices to a notifier built from the ini file, and brings back the lines
// its channels report. Send adds the current link and converts the texts to UTF-8; Report posts a
// line into the account's loop and prints it when there is no post or the post is refused. The
// post and the link can change while notices flow, so one mutex guards both. Whoever sets a post
// must clear it before what it refers to goes away.
OutgoingNotices::OutgoingNotices(const std::filesystem::path& iniFile, Print print) : print_(std::move(print)) {
  std::string error;
  notify::NotifySettings settings = notify::ReadNotifySettings(iniFile, &error);
  // The reader's messages are separated by line breaks. For "a\nb" the turns print "a" and "b";
  // the last end is clamped to the size, so `begin` passes it and the loop stops.
  for (std::size_t begin = 0; begin < error.size();) {
    const std::size_t end = std::min(error.find('\n', begin), error.size());
    print_("", "tallowby: " + error.substr(begin, end - begin));
    begin = end + 1;
  }
  // With no channel in use the notifier stays null, and Send returns at once.
  if (!settings.Any()) return;
  notifier_ = std::make_unique<notify::Notifier>(
      std::move(settings), [this](const std::string& account, const std::string& line) { Report(account, line); });
}

// The notifier goes first: its bounded end may still report, and reports need the rest.
OutgoingNotices::~OutgoingNotices() { notifier_.reset(); }

void OutgoingNotices::Send(const std::string& account, gamedata::NoticeCause cause, const std::string& textGb) {
  if (!notifier_) return;
  std::string link;
  {
    // Only the copy is made under the lock, since Report takes the same mutex.
    const std::lock_guard lock(mutex_);
    link = link_;
  }
  notifier_->Send({account, gamedata::Notices::Key(cause), text::Gb18030ToUtf8(gamedata::Notices::Title(cause)),
                   text::Gb18030ToUtf8(textGb.empty() ? gamedata::Notices::Text(cause) : textGb),
                   std::chrono::system_clock::now(),
                   std::move(link)});
}

void OutgoingNotices::SetLink(std::string link) {
  const std::lock_guard lock(mutex_);
  link_ = std::move(link);
}

void OutgoingNotices::SetPost(Post post) {
  const std::lock_guard lock(mutex_);
  post_ = std::move(post);
}

void OutgoingNotices::Report(const std::string& account, const std::string& line) {
  {
    // Held during the post, so once SetPost returns, no thread is still inside the old callback.
    const std::lock_guard lock(mutex_);
    // Appended on the account's loop, so the line is printed, filed and published like any other.
    if (post_ && post_(account, [line](app::Client& client) { client.Context().log.Append(text::Gb(line + "\r\n")); })) {
      return;
    }
  }
  print_(account, line);
}

}  // namespace tallowby::headless
