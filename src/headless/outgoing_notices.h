// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The accounts' notices, out to the channels of [notify] in tallowby.ini (a command of the
// player's own, a webhook). Sending never waits; what a channel reports back (a failure, a give-up)
// becomes a line of that account's activity log, appended on the account's own loop.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gamedata/notices.h"

namespace tallowby::app {
class Client;
}
namespace tallowby::notify {
class Notifier;
}

namespace tallowby::headless {

class OutgoingNotices {
 public:
  // Posts a task into the account's loop; false when the account's loop does not run.
  using Post = std::function<bool(const std::string& account, std::function<void(app::Client&)> task)>;
  // A line for an account whose loop does not run (UTF-8).
  using Print = std::function<void(const std::string& account, const std::string& line)>;

  // Reads [notify] of `iniFile`; a value that cannot be used is printed (and its channel is off).
  OutgoingNotices(const std::filesystem::path& iniFile, Print print);
  ~OutgoingNotices();
  OutgoingNotices(const OutgoingNotices&) = delete;
  OutgoingNotices& operator=(const OutgoingNotices&) = delete;

  // Sends the notice of `account` (UTF-8 digits) to every channel; returns at once.
  // `textGb` is the notice's text as the account describes it (with the reason of a stopped
  // goal); empty: the cause's fixed text.
  void Send(const std::string& account, gamedata::NoticeCause cause, const std::string& textGb = {});

  // Where the channels' lines go while the accounts run (empty: printed).
  void SetPost(Post post);

  // The web panel's address, sent with every notice from now on (empty: none).
  void SetLink(std::string link);

 private:
  void Report(const std::string& account, const std::string& line);

  Print print_;
  std::mutex mutex_;
  Post post_;
  std::string link_;
  std::unique_ptr<notify::Notifier> notifier_;
};

}  // namespace tallowby::headless
