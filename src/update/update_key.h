#pragma once
// The public key updates are verified with. The build bakes one in (the CMake cache variable
// TALLOWBY_UPDATE_PUBLIC_KEY; by default the project's test key, whose private half lies in the
// test fixtures), and [update] public-key= of tallowby.ini beside the executable replaces it.

#include <filesystem>
#include <optional>
#include <string>

#include "update/signature.h"

namespace tallowby::update {

inline constexpr char kUpdateKeySection[] = "update";
inline constexpr char kUpdateKeyName[] = "public-key";

PublicKey BuiltInUpdateKey();

// The key of the setting, or the built-in key when the file names none. Nothing, with `error`
// saying why, when the setting holds something that is not a key: no update is then trusted
// rather than one the user meant to refuse.
std::optional<PublicKey> ReadUpdateKey(const std::filesystem::path& iniFile, std::string* error);

}  // namespace tallowby::update
