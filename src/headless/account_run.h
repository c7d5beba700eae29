// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One account's whole run without a window: its own loop context (message boxes become its lines,
// its login window is a dialogue on its prompter, its timers run on its TimerLoop), its own
// transport session (hosts and cookies), its client core, and its activity log on the prompter
// and in its activity.log. Run() runs on the calling thread until a stop, the input's end before a
// login, or an expired login that cannot be renewed; several runs on threads of their own go on
// side by side, none waiting for another.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/start_options.h"
#include "gamedata/account_snapshot.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/notices.h"
#include "history/history_store.h"
#include "transport/hosts.h"

namespace tallowby::app {
class Client;
}

namespace tallowby::headless {

class Prompter;
class TimerLoop;

struct AccountRunSettings {
  std::optional<std::string> account;  // UTF-8; asked for when absent
  bool saveAccount = false;
  // Print the state as JSON on `stateOut` after the login's reads, and end.
  bool printState = false;
  std::FILE* stateOut = stdout;
  std::filesystem::path dataDir;
  // Where the captcha image is written (the extension follows the image).
  std::filesystem::path captchaStem;
  std::string storePassword;
  app::PasswordBinder bindPassword;
  transport::HostConfig hosts;
  // The catalogue the process read already (see app::ClientOptions); null: the run reads it.
  std::shared_ptr<const std::vector<gamedata::ThemeEntry>> catalogueThemes;
  // Marks the run's diagnostic lines; empty when it runs alone.
  std::string label;
  // Where the account's history is kept; null: none.
  std::shared_ptr<history::HistoryStore> history;
  // tallowby.ini, read at the moment of use ([goal] keep-coins=).
  std::filesystem::path iniFile;
  // --goal THEME as typed (UTF-8): made the account's goal after the login's reads.
  std::optional<std::string> goal;
};

// Where the run stands, for those who watch it from other threads.
enum class AccountPhase { kStarting, kLoggedIn, kWaitingForLogin, kStopped };

class AccountRun {
 public:
  // `stopRequested` is polled by the loop (at least every 100 ms) and by the prompts. The
  // prompter must outlive the run.
  AccountRun(AccountRunSettings settings, Prompter& prompter, std::function<bool()> stopRequested);
  ~AccountRun();
  AccountRun(const AccountRun&) = delete;
  AccountRun& operator=(const AccountRun&) = delete;

  // Called on the run's thread for each notice raised (after its line is printed), with the
  // notice's text as the account describes it (GB18030; a stopped goal's reason included).
  using NoticeRaised = std::function<void(gamedata::NoticeCause cause, const std::string& textGb)>;
  void OnNotice(NoticeRaised noticeRaised) { noticeRaised_ = std::move(noticeRaised); }

  // The whole run; returns its exit status (headless_app.h).
  int Run();

  AccountPhase Phase() const { return phase_.load(); }
  // Runs `task` with the client core on the run's loop at its next turn (from any thread); false
  // when the loop is not running (before it starts, after it ended).
  bool Post(std::function<void(app::Client&)> task);
  // The account's latest snapshot (null before the run has created its client); any thread.
  std::shared_ptr<const gamedata::AccountSnapshot> Latest() const;
  const AccountRunSettings& Settings() const { return settings_; }

 private:
  AccountRunSettings settings_;
  Prompter& prompter_;
  std::function<bool()> stopRequested_;
  NoticeRaised noticeRaised_;
  std::atomic<AccountPhase> phase_{AccountPhase::kStarting};
  // Kept until the run is destroyed, so its snapshots can be read after the loop ended.
  std::unique_ptr<app::Client> client_;
  std::atomic<const gamedata::SnapshotPublisher*> publisher_{nullptr};
  // The loop while it runs (under the mutex), for tasks posted from other threads.
  std::mutex loopMutex_;
  TimerLoop* loop_ = nullptr;
};

}  // namespace tallowby::headless
