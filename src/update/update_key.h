// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The public key updates are verified with. A release build bakes its own in (the CMake cache
// variable TALLOWBY_UPDATE_PUBLIC_KEY); a build without one trusts no key at all, and
// [update] public-key= of tallowby.ini names the key to trust instead of (or without) the built-in
// one. The project's test key, whose private half lies in the test fixtures, is never built in:
// tests hand it over as UpdateSettings::key.

#include <filesystem>
#include <optional>
#include <string>

#include "update/signature.h"

namespace tallowby::update {

inline constexpr char kUpdateKeySection[] = "update";
inline constexpr char kUpdateKeyName[] = "public-key";

// The key an update must be signed with, or why there is none (then no update is trusted).
struct UpdateKey {
  enum class Missing {
    kNoReleaseKey,   // built without a release key, and the setting names none
    kBrokenSetting,  // the setting holds something that is not a key
  };
  std::optional<PublicKey> key;
  Missing missing = Missing::kNoReleaseKey;
};

// The release key of this build; nothing for a build made without one.
std::optional<PublicKey> BuiltInUpdateKey();

// The key of the setting, or else the built-in key. A setting that is not a key trusts nothing,
// with `error` saying why, rather than an update the user meant to refuse.
UpdateKey ReadUpdateKey(const std::filesystem::path& iniFile, std::string* error);

}  // namespace tallowby::update
