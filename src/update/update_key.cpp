#include "update/update_key.h"

#include <string_view>

#include "settings/ini_file.h"

#ifndef TALLOWBY_UPDATE_PUBLIC_KEY
#error "the build names the update key (TALLOWBY_UPDATE_PUBLIC_KEY)"
#endif

namespace tallowby::update {
namespace {

constexpr bool IsKeyText(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// A build with a broken key could never update: it does not build.
static_assert(IsKeyText(TALLOWBY_UPDATE_PUBLIC_KEY), "TALLOWBY_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits");

}  // namespace

PublicKey BuiltInUpdateKey() { return *ParsePublicKey(TALLOWBY_UPDATE_PUBLIC_KEY); }

std::optional<PublicKey> ReadUpdateKey(const std::filesystem::path& iniFile, std::string* error) {
  const std::string value = settings::IniFile(iniFile).ReadValue(kUpdateKeySection, kUpdateKeyName);
  if (value.empty()) return BuiltInUpdateKey();
  auto key = ParsePublicKey(value);
  if (!key && error != nullptr) {
    *error = iniFile.string() + ": [update] public-key is not an Ed25519 public key (64 hexadecimal digits); "
             "no update will be trusted";
  }
  return key;
}

}  // namespace tallowby::update
