// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sends notices to the channels of [notify] (notify_settings.h) without ever making the caller
// wait: each configured channel has a queue and a thread of its own, so a receiver that hangs
// holds up neither a game loop nor the other channel.
//
// The command runs once per notice; the webhook is tried again after each failure (2, 4, 8, 16
// and 32 s later) and then given up. Due times order a channel's work, so a notice waiting for
// its next try never holds back a newer one. A failure is told through `report` once per
// channel, account and cause, until that channel delivers that cause of that account again;
// a notice dropped because its queue was full, and what is still queued when the Notifier goes,
// are told too. Nothing fails silently.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notify/notify_settings.h"
#include "notify/outgoing_notice.h"
#include "notify/run_command.h"

namespace tallowby::notify {

struct NotifierTimings {
  std::chrono::milliseconds commandLimit{10'000};    // then the command is killed
  std::chrono::milliseconds connectTimeout{10'000};  // webhook
  std::chrono::milliseconds totalTimeout{10'000};    // webhook, the whole request
  // The pauses before the webhook's tries after the first; after the last one it is given up.
  std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(2), std::chrono::seconds(4),
                                                     std::chrono::seconds(8), std::chrono::seconds(16),
                                                     std::chrono::seconds(32)};
  // How long the destructor lets the channels finish what is due (and what runs) before it
  // ends the runs and tells what was not sent.
  std::chrono::milliseconds stopLimit{3'000};
  std::size_t queueLimit = 256;  // notices per channel; the oldest goes first
};

class Notifier {
 public:
  // A line for the activity log of `account` (UTF-8, without line end). Called on the channels'
  // threads (and on the caller's when a queue overflows): post it where it belongs.
  using Report = std::function<void(const std::string& account, const std::string& line)>;

  Notifier(NotifySettings settings, Report report, NotifierTimings timings = {});
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Queues `notice` for every channel and returns at once.
  void Send(const OutgoingNotice& notice);

  // Whether any channel is configured.
  bool Active() const { return !channels_.empty(); }

 private:
  class Channel;
  std::vector<std::unique_ptr<Channel>> channels_;
  std::chrono::milliseconds stopLimit_{};
};

// The environment a notice command gets besides the process's own.
Environment CommandEnvironment(const OutgoingNotice& notice);

}  // namespace tallowby::notify
