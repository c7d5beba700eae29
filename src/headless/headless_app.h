// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program without a window (tallowby --headless): the same client core, control models,
// timers and automation as the window, driven by a plain event loop, with the login on the
// terminal and the activity log on standard output and in a file. Needs no display and no Qt.

#include <cstdio>
#include <filesystem>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "app/start_options.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/notices.h"
#include "headless/account_run.h"
#include "panel/panel_accounts.h"

namespace tallowby::headless {

// Exit statuses (documented in --help).
inline constexpr int kExitStopped = 0;          // SIGINT or SIGTERM
inline constexpr int kExitStatePrinted = 0;     // --print-state printed the snapshot
inline constexpr int kExitCannotStart = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLoginExpired = 3;     // the login expired and the input is no terminal
inline constexpr int kExitInputEnded = 4;       // the input ended before a login succeeded

// The activity log file, beside the account's config.ini.
inline constexpr char kActivityLogName[] = "activity.log";
// The captcha image, in the data directory (the extension follows the image).
inline constexpr char kCaptchaStem[] = "captcha";

struct HeadlessIo {
  int inputFd = 0;
  std::FILE* out = stdout;
  // The prompts and lines of a run that prints its state, whose standard output is the JSON alone.
  std::FILE* err = stderr;
  // Polled by the loop and by reads of the input: true ends the run (status 0).
  std::function<bool()> stopRequested;
  // Told of every notice an account raises, on that account's thread (so it must not block),
  // with its text as the account describes it (GB18030).
  std::function<void(const std::string& account, gamedata::NoticeCause cause, const std::string& textGb)>
      noticeRaised;
  // Called once the accounts run side by side, with their view for the web panel; what it
  // returns (a panel server, say) is kept until every run has ended, and dropped before the runs
  // and their view go.
  std::function<std::shared_ptr<void>(panel::PanelAccounts& accounts)> attach;
};

class SharedOutput;

// Reads the card catalogue once, into gamedata::Catalogue(), for accounts that run side by side
// (they only read it from then on), and builds the level table. A failed download is a line.
std::shared_ptr<const std::vector<gamedata::ThemeEntry>> ReadSharedCatalogue(SharedOutput& output);

// Runs the accounts side by side, each on a thread and loop of its own, sharing the input
// (io.inputFd, through a PromptDesk) and `output`; one account's slow peer, waiting captcha or
// expired login holds up no other. Returns once every run has ended: 0 when a stop was asked for,
// else the first account's status.
int RunSideBySide(std::vector<AccountRunSettings> accounts, SharedOutput& output, const HeadlessIo& io);

// Runs until a stop is asked for, the input ends before a login, or an expired login cannot be
// renewed; with --print-state, until the login's reads are done and the state is printed.
// Returns the exit status.
int RunHeadless(const app::StartOptions& options, const std::filesystem::path& exeDir, const HeadlessIo& io);

// The executable's whole run: the command line, SIGINT/SIGTERM handling, then RunHeadless on the
// standard streams.
int HeadlessMain(int argc, char** argv);

}  // namespace tallowby::headless
