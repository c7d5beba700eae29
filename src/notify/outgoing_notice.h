// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One notice as it leaves the program, and the JSON body a webhook receiver gets for it.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "notify/notify_settings.h"

namespace tallowby::notify {

struct OutgoingNotice {
  std::string account;  // the QQ number
  std::string cause;    // gamedata::Notices::Key
  std::string title;    // UTF-8
  std::string text;     // UTF-8
  std::chrono::system_clock::time_point time;
  std::string link;  // the control panel's address; may be empty
};

// ntfy shows a message of up to 4096 bytes as such (a longer one becomes an attachment); the
// whole body stays below that.
inline constexpr std::size_t kWebhookBodyLimit = 4096;
// The priority both receivers read: ntfy's "high" (1..5), an ordinary sounding one in Gotify
// (0..10): work stopped and waits for the player.
inline constexpr int kWebhookPriority = 4;

// The JSON object (UTF-8) for `notice`: its own fields account, cause, title, text, time (local
// time, ISO 8601 with the offset) and link (when there is one); the fields ntfy and Gotify read,
// message (the text), topic (when set), click (the link), priority, tags; and Gotify's click
// extra. Bytes that are no UTF-8 become U+FFFD; the text is cut (at a character) so the whole
// stays under kWebhookBodyLimit, the short fields at their own bounds.
std::string WebhookBody(const OutgoingNotice& notice, const NotifySettings& settings);

// `time` as local time in ISO 8601 with its offset: "2026-12-15T08:47:21+08:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

// `text` with every byte sequence that is no UTF-8 character replaced by U+FFFD and NUL bytes
// removed (an environment value or a JSON reader would end the text there).
std::string ValidUtf8(std::string_view text);

}  // namespace tallowby::notify
