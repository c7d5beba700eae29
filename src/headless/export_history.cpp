// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/export_history.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "headless/headless_app.h"
#include "history/history_csv.h"
#include "history/history_settings.h"
#include "history/history_store.h"

namespace tallowby::headless {
namespace {

// Copies rows of the history store out as CSV, either to `out` or to a file, and reports a failure
// as one line on `err` with kExitCannotStart. The request's account and start date become a
// filter, which the store applies while it writes. For "-" the text is gathered in memory and
// written in one go; for a path it goes to a temporary file, which is then renamed over the
// target. A target that already existed stays as it was until that rename.
int Fail(std::FILE* err, const std::string& message) {
  std::fprintf(err, "tallowby: %s\n", message.c_str());
  return kExitCannotStart;
}

}  // namespace

int ExportHistory(const HistoryExport& request, std::FILE* out, std::FILE* err) {
  history::ExportFilter filter;
  filter.account = request.account.value_or("");
  if (request.since) filter.since = history::ParseDate(*request.since);
  std::string error;
  history::HistoryOptions options;
  // An export deletes nothing on its own: the rows past the kept days go when a run opens the store.
  options.keepDays = 0;
  const auto store = history::HistoryStore::Open(request.dataDir / history::kHistoryFileName, &error, options);
  if (!store) return Fail(err, (request.dataDir / history::kHistoryFileName).string() + ": " + error);

  if (request.file == "-") {
    std::ostringstream csv;
    // Gathered in memory first, so a read that fails halfway leaves no partial CSV on `out`.
    if (!store->ExportCsv(csv, filter, &error)) return Fail(err, "the history could not be read: " + error);
    const std::string text = csv.str();
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
      return Fail(err, "the history could not be written to standard output");
    }
    return 0;
  }
  std::filesystem::path temporary = request.file;
  // The process id keeps two exports to the same file apart, and staying in the target's directory
  // keeps the rename within one directory.
  temporary += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return Fail(err, request.file.string() + ": cannot be written");
    const bool exported = store->ExportCsv(file, filter, &error);
    // Closed before the check: buffered rows may be written only now, so a full disk can first
    // show here as a failed stream.
    file.close();
    if (!exported || !file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return Fail(err, request.file.string() + ": " + (exported ? "cannot be written" : error));
    }
  }
  std::error_code renameError;
  std::filesystem::rename(temporary, request.file, renameError);
  if (renameError) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return Fail(err, request.file.string() + ": " + renameError.message());
  }
  return 0;
}

}  // namespace tallowby::headless
