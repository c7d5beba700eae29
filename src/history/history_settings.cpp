// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_settings.h"

#include <charconv>

#include "runtime/diagnostics.h"
#include "settings/ini_file.h"
#include "text/text.h"

namespace tallowby::history {

// Reads how long history is kept and opens the store with it. ReadKeepDays trims the value and
// takes it only when from_chars uses every character and the result fits an int and is not
// negative: "30" gives 30, while "30d", "-1" and "+5" give the default and an error text.
// OpenDataDirHistory prints that text and opens the store all the same.
int ReadKeepDays(const std::filesystem::path& iniFile, std::string* error) {
  const std::string value = text::Trim(settings::IniFile(iniFile).ReadValue("history", "keep-days"));
  if (value.empty()) return kDefaultKeepDays;
  int days = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
  if (ec != std::errc() || end != value.data() + value.size() || days < 0) {
    if (error) *error = "[history] keep-days=" + value + " is not a number of days; keeping " +
                        std::to_string(kDefaultKeepDays) + " days";
    return kDefaultKeepDays;
  }
  return days;
}

std::shared_ptr<HistoryStore> OpenDataDirHistory(const std::filesystem::path& dataDir,
                                                 const std::filesystem::path& iniFile) {
  std::string keepError;
  HistoryOptions options;
  options.keepDays = ReadKeepDays(iniFile, &keepError);
  if (!keepError.empty()) runtime::Diagnose(iniFile.string() + ": " + keepError);
  std::string error;
  const std::filesystem::path path = dataDir / kHistoryFileName;
  // Held by shared_ptr, the store lives until its last holder lets go; its destructor then waits
  // for the queued rows to be written.
  std::shared_ptr<HistoryStore> store = HistoryStore::Open(path, &error, std::move(options));
  if (!store) runtime::Diagnose(path.string() + ": no history is kept: " + error);
  return store;
}

}  // namespace tallowby::history
