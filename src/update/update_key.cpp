// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_key.h"

#include <string_view>

#include "settings/ini_file.h"

#ifndef TALLOWBY_UPDATE_PUBLIC_KEY
#error "the build names its update key, or none (TALLOWBY_UPDATE_PUBLIC_KEY)"
#endif

namespace tallowby::update {
namespace {

// Supplies the key that updates are checked against, from the ini setting or from the build's
// macro. IsKeyText is constexpr so that the static_assert can judge the macro while compiling; the
// setting is parsed at run time by ParsePublicKey, which also allows blanks around the digits.
// Both ways end in an UpdateKey whose key may be empty.
constexpr bool IsKeyText(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

constexpr std::string_view kBuiltInKey = TALLOWBY_UPDATE_PUBLIC_KEY;

// A build with a broken key could never update: it does not build.
static_assert(kBuiltInKey.empty() || IsKeyText(kBuiltInKey),
              "TALLOWBY_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits, or empty for a build without a release key");

}  // namespace

std::optional<PublicKey> BuiltInUpdateKey() {
  if (kBuiltInKey.empty()) return std::nullopt;
  return ParsePublicKey(kBuiltInKey);
}

UpdateKey ReadUpdateKey(const std::filesystem::path& iniFile, std::string* error) {
  const std::string value = settings::IniFile(iniFile).ReadValue(kUpdateKeySection, kUpdateKeyName);
  if (value.empty()) return UpdateKey{BuiltInUpdateKey()};
  // The reason is stored even when parsing succeeds; it means something only while key is empty.
  UpdateKey key{ParsePublicKey(value), UpdateKey::Missing::kBrokenSetting};
  if (!key.key && error != nullptr) {
    *error = iniFile.string() + ": [update] public-key is not an Ed25519 public key (64 hexadecimal digits); "
             "no update will be trusted";
  }
  return key;
}

}  // namespace tallowby::update
