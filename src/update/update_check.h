// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up's version check, once the update host has answered: the program's own version
// text means no update; no answer at all (no network, host down) is one line and start-up goes
// on; anything else opens the update window, modal and without owner, with the update started,
// and returns when the window is gone. The update itself goes on after that (ProcessUpdater).

#include <optional>
#include <string>
#include <string_view>

#include "update/download.h"
#include "update/signature.h"
#include "update/update_key.h"
#include "update/updater.h"

namespace tallowby::update {

// What the client knows of itself for an update.
struct UpdateSettings {
  UpdateTarget target{};
  UpdateKey key{BuiltInUpdateKey()};  // without a key nothing is trusted
  DownloadLimits limits{};
};

// 下载网址 with blanks around it removed: a path ("/…") on the update host, or a whole "http://"
// or "https://" address (any letter case). Empty for anything else.
std::string ResolveDownloadUrl(std::string_view downloadAddress, std::string_view updateHost);

void CheckVersionAnswer(const std::string& answer, const std::string& runningVersion, const std::string& fileUrl,
                        const UpdateSettings& settings, const Reporter& report);

}  // namespace tallowby::update
