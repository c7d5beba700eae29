// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// tallowby-headless --export-history: history.db of the data directory as a CSV file.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace tallowby::headless {

struct HistoryExport {
  std::filesystem::path dataDir;
  std::filesystem::path iniFile;
  std::optional<std::string> account;  // UTF-8; every account when absent
  std::optional<std::string> since;    // YYYY-MM-DD, checked by the command line already
  std::filesystem::path file;          // "-": `out`
};

// Writes the export. The file appears whole or not at all: it is written beside its place under a
// temporary name and renamed when every row is in. Returns the exit status (0, or kExitCannotStart
// with the reason on `err`).
int ExportHistory(const HistoryExport& request, std::FILE* out, std::FILE* err);

}  // namespace tallowby::headless
