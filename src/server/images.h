// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures the service draws itself: captcha images and avatars.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallowby::server {

// Captcha characters: capital letters and digits without the look-alikes 0/O, 1/I.
inline constexpr std::string_view kCaptchaAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// A PNG showing `code` (characters of kCaptchaAlphabet) on a noisy background; `noiseSeed`
// varies the noise and the jitter of the letters.
std::string CaptchaPng(std::string_view code, std::uint64_t noiseSeed);

// A 40 x 40 GIF pattern that is the same for the same QQ number.
std::string AvatarGif(std::int64_t qq);

}  // namespace tallowby::server
