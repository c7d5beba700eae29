// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the programs find their history store: history.db in the data directory, kept as long as
// tallowby.ini says ([history] keep-days=, days; 0 keeps everything).

#include <filesystem>
#include <memory>
#include <string>

#include "history/history_store.h"

namespace tallowby::history {

// [history] keep-days= of `iniFile`: kDefaultKeepDays when the file or key is missing; for a value
// that is no whole number from 0 up, kDefaultKeepDays with `error` saying so.
int ReadKeepDays(const std::filesystem::path& iniFile, std::string* error);

// The store of the data directory `dataDir`, created when missing. Null when it cannot be opened:
// the programs run on without history, and the reason is told once on standard error, as is a bad
// keep-days.
std::shared_ptr<HistoryStore> OpenDataDirHistory(const std::filesystem::path& dataDir,
                                                 const std::filesystem::path& iniFile);

}  // namespace tallowby::history
