// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as an INI file (config.ini, tallowby.ini). Lookups and an edit must
// never crash, and a value that was written must read back as written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tallowby::settings::IniDocument;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniDocument document{std::string(bytes)};
  document.Value("10001", "key");
  document.Section("hosts");
  if (document.SetValue("10001", "key", "value") && document.Value("10001", "key") != "value") std::abort();
  return 0;
}
