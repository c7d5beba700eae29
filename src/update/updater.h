// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process-wide update: one download at a time that outlives the update window (closing the
// window does not stop it) and ends, on the GUI thread, in verifying the file and, when it is a
// signed newer version, putting it in place of the executable and restarting.
//
// Nothing is replaced unless every check passed. Any other end removes the temporary file and
// says why in one line on standard error (runtime::Diagnose) and one line of the activity log (the
// reporter). At process end the exit path calls ShutDown, which cancels and joins the download.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/download.h"
#include "update/signature.h"
#include "update/update_key.h"

namespace tallowby::update {

// The running program, as it is to be restarted.
struct UpdateTarget {
  std::filesystem::path executable;  // its own file, absolute and resolved; empty: unknown
  std::vector<std::string> arguments;  // argv[1] on
};

struct UpdateOffer {
  std::string runningVersion;  // 软件名称 + " v" + 版本
  std::string offeredVersion;  // the version answer, as received
  std::string fileUrl;         // the new version's file; empty when the address is unusable
};

// Takes one activity-log message (GB18030, ending "\r\n").
using Reporter = std::function<void(const std::string& message)>;

enum class UpdateState {
  Idle,         // nothing started
  Downloading,  // under way (also while its end waits for the GUI thread)
  Refused,      // not trusted, or no download was possible; nothing replaced
  Failed,       // the download or the replacement failed; nothing replaced
  Installed,    // the executable was replaced (and the new version started, when it could be)
};

// The signature's address beside the file's: the file's + ".sig".
std::string SignatureUrl(const std::string& fileUrl);

class Updater {
 public:
  Updater() = default;
  ~Updater() { ShutDown(); }
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Starts unless an update is already under way (false then). An offer that is not a newer
  // version of this program, or that cannot be checked or placed (no key, no executable, no
  // address), is refused at once, before any download.
  bool Start(UpdateOffer offer, UpdateTarget target, UpdateKey key, DownloadLimits limits, Reporter report);

  UpdateState State() const { return state_; }
  // The file's size (0 until known) and its bytes so far, for the progress bar.
  std::int64_t TotalBytes() const;
  std::int64_t ReceivedBytes() const;

  // Cancels a running download and waits for it; an end still queued for the GUI thread is
  // dropped. Safe to call at any time, also twice. The state is kept; a new Start may follow.
  void ShutDown();

 private:
  struct Job;

  std::shared_ptr<Job> job_;
  std::atomic<UpdateState> state_{UpdateState::Idle};
};

// The one update of the process. It is never destroyed; the exit path shuts it down. Accounts
// running side by side on their own threads take ProcessUpdaterMutex() around each use of it.
Updater& ProcessUpdater();
std::mutex& ProcessUpdaterMutex();

}  // namespace tallowby::update
