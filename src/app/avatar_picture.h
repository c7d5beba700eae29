// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether bytes from the avatar host are a picture worth keeping: a whole GIF, PNG or JPEG of sane
// size. A pure reader of outside bytes (no I/O), tested on its own and fuzzed.

#include <cstddef>
#include <string_view>

namespace tallowby::app {

// A real avatar is a few kilobytes and at most a few hundred pixels each way.
inline constexpr std::size_t kMaxAvatarBytes = 1u << 20;
inline constexpr int kMaxAvatarSide = 1024;

// True for a GIF, PNG or JPEG picture of at most kMaxAvatarBytes that is whole (it ends with its
// format's end mark) and whose header gives 1 to kMaxAvatarSide pixels each way.
bool IsAvatarPicture(std::string_view bytes);

}  // namespace tallowby::app
