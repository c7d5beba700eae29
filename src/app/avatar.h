// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The account's avatar picture, "<QQ number>.gif" in the account folder: kept only when it is a
// whole picture of sane size, so a cut-off answer, an error page or megabytes of junk from the
// avatar host are never stored, and a file that holds no picture is fetched again at the next start.

#include <filesystem>
#include <string>
#include <string_view>

#include "app/avatar_picture.h"

namespace tallowby::gamedata {
class ActivityLog;
}

namespace tallowby::app {

// The picture to show for account `qq`: the stored file when it holds a picture; otherwise the
// avatar host's answer, stored atomically in `file` when it is a picture. A fetched answer that is
// no picture is neither stored nor shown, and a stored file that is none is removed, so the next
// start fetches again. What could not be done is said once in `log`.
std::string LoadAvatar(const std::filesystem::path& file, std::string_view qq, gamedata::ActivityLog& log);

}  // namespace tallowby::app
