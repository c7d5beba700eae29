// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/post_webhook.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "notify/outgoing_notice.h"

namespace tallowby::notify {
namespace {

// Sends one prepared body as an HTTP POST and turns what happens into a WebhookOutcome.
// PostWebhook builds the header list, sets the options on an easy handle and hands it to Perform,
// which drives it through a multi handle so that the caller can abandon it between short waits.
// Meanwhile libcurl passes the answer to KeepAnswer, which stores it in the Transfer on
// PostWebhook's stack. Abandonment is judged first, then transport errors, then the HTTP status,
// and a refusal quotes the start of the stored answer.
struct Transfer {
  std::string answer;
};

// Keeps what still fits and drops the rest, but returns the full count: libcurl takes a smaller
// number as a write error and would fail the transfer. With 65000 bytes stored and 1000 arriving,
// room is 536, so 536 are appended and 1000 is returned. The cap on each append also keeps the
// subtraction for room from wrapping.
std::size_t KeepAnswer(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::size_t room = kWebhookAnswerLimit - transfer->answer.size();
  transfer->answer.append(data, std::min(bytes, room));
  return bytes;
}

// The start of the receiver's answer as one short line: receivers say there why they refused.
std::string AnswerExcerpt(std::string_view answer) {
  std::string line;
  // Control bytes, line breaks among them, become spaces below, so the excerpt stays on one log
  // line.
  for (const char c : ValidUtf8(answer.substr(0, 200))) {
    if (line.size() >= 120) break;
    const auto byte = static_cast<unsigned char>(c);
    line += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// %g drops trailing zeros: 10000 ms reads "10" and 2500 ms reads "2.5".
std::string Seconds(std::chrono::milliseconds time) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", std::chrono::duration<double>(time).count());
  return shown;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// The transfer of `easy`, asking `abandon` every 50 ms: an easy handle's own loop would only ask
// once a second while a receiver holds the request.
CURLcode Perform(CURL* easy, const std::function<bool()>& abandon, bool& abandoned) {
  const Multi multi(curl_multi_init(), &curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  // This stays CURLE_OK when the loop ends by abandonment, so the caller has to look at
  // `abandoned` before it trusts the result.
  CURLcode result = CURLE_OK;
  for (int running = 1; running != 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // A transfer that has just finished is not asked about abandonment any more; its result
    // counts.
    if (running == 0) break;
    if (abandon && abandon()) {
      abandoned = true;
      break;
    }
    // Returns early when the connection has something to do, so 50 ms is the longest pause between
    // two questions, not a fixed one.
    curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
  }
  int left = 0;
  // curl_multi_perform reports trouble with the multi handle only; how the transfer itself ended
  // comes as a CURLMSG_DONE message.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

WebhookOutcome PostWebhook(const NotifySettings& settings, const std::string& body,
                           std::chrono::milliseconds connectTimeout, std::chrono::milliseconds totalTimeout,
                           const std::function<bool()>& abandon) {
  static std::once_flag initialised;
  // Global initialisation has to be done once, and calls may come from several threads.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  WebhookOutcome outcome;
  const Easy easy(curl_easy_init(), &curl_easy_cleanup);
  Headers headers(nullptr, &curl_slist_free_all);
  const auto addHeader = [&headers](const std::string& line) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    // The append returns the list's head, which is the pointer already owned once the list has an
    // entry. Releasing before the reset keeps unique_ptr from freeing the list it is about to
    // hold. On failure the old list stays owned.
    if (longer != nullptr) {
      (void)headers.release();
      headers.reset(longer);
    }
    return longer != nullptr;
  };
  // A header name with nothing after the colon removes that header, so libcurl does not announce
  // the body with "Expect: 100-continue" and wait for a go-ahead.
  bool ready = easy != nullptr && addHeader("Content-Type: application/json") && addHeader("Expect:");
  if (ready && !settings.webhookToken.empty()) ready = addHeader("Authorization: Bearer " + settings.webhookToken);
  if (!ready) {
    outcome.failure = "无法准备请求";
    return outcome;
  }

  Transfer transfer;
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, settings.webhook.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is therefore a final answer: a 302 ends below as the failure "HTTP 302".
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Tallowby");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepAnswer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

  bool abandoned = false;
  const CURLcode result = Perform(handle, abandon, abandoned);
  if (abandoned) {
    outcome.abandoned = true;
    outcome.failure = "程序结束，已中止";
    return outcome;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    outcome.failure = Seconds(totalTimeout) + "秒内没有回答（" + UrlForLog(settings.webhook) + "）";
    return outcome;
  }
  if (result != CURLE_OK) {
    // The error buffer starts out empty; when libcurl wrote no detail there, the general text for
    // the code stands in.
    outcome.failure = std::string("没有回答（") + UrlForLog(settings.webhook) + "）：" +
                      (error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(result)));
    return outcome;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  outcome.ok = status >= 200 && status < 300;
  if (!outcome.ok) {
    outcome.failure = "HTTP " + std::to_string(status);
    std::string excerpt = AnswerExcerpt(transfer.answer);
    // A receiver that quotes the request back must not put the token into the log.
    const std::string& token = settings.webhookToken;
    for (std::size_t at; !token.empty() && (at = excerpt.find(token)) != std::string::npos;) {
      excerpt.replace(at, token.size(), "***");
    }
    if (!excerpt.empty()) {
      outcome.failure += "，回答：" + excerpt;
    }
  }
  return outcome;
}

}  // namespace tallowby::notify
