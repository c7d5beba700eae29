// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as the avatar host's answer. The check must never crash or read
// out of bounds, and never accept more than an avatar may hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/avatar_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (tallowby::app::IsAvatarPicture(bytes) && size > tallowby::app::kMaxAvatarBytes) std::abort();
  return 0;
}
