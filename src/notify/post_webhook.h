// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One POST of a notice's JSON body to the webhook receiver. libcurl with an easy handle of its
// own: the game's transport and its cookie store belong to the accounts and stay out of it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "notify/notify_settings.h"

namespace tallowby::notify {

// The receiver's answer is read up to this many bytes (the rest is dropped).
inline constexpr std::size_t kWebhookAnswerLimit = 64 * 1024;

struct WebhookOutcome {
  bool ok = false;         // a 2xx answer came
  bool abandoned = false;  // `abandon` said so before the answer: not judged
  std::string failure;     // UTF-8; never the token, a URL only without its query
};

// POSTs `body` as application/json to settings.webhook, with the Bearer token when one is set;
// no redirect is followed. `abandon` is asked while the transfer runs (every 50 ms).
WebhookOutcome PostWebhook(const NotifySettings& settings, const std::string& body,
                           std::chrono::milliseconds connectTimeout, std::chrono::milliseconds totalTimeout,
                           const std::function<bool()>& abandon);

}  // namespace tallowby::notify
