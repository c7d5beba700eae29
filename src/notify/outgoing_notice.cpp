// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/outgoing_notice.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text/log_text.h"

namespace tallowby::notify {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026, where the text was cut

// Bounds of the short fields, in bytes as they stand in the body (escaped).
constexpr std::size_t kAccountLimit = 64;
constexpr std::size_t kCauseLimit = 64;
constexpr std::size_t kTitleLimit = 256;
constexpr std::size_t kTopicLimit = 256;
// A link is sent whole or not at all: a cut address leads somewhere else.
constexpr std::size_t kLinkLimit = 512;

// The length of the UTF-8 character at the start of `text`, or 0 when none starts there.
std::size_t CharacterLength(std::string_view text) { return text.empty() ? 0 : text::Utf8SequenceLength(text, 0); }

// One character of valid UTF-8 as it stands inside a JSON string.
void AppendEscaped(std::string& out, std::string_view character) {
  if (character.size() != 1) {
    out += character;
    return;
  }
  const char c = character.front();
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    out += escape;
    return;
  }
  out += c;
}

// `text` (valid UTF-8) escaped for a JSON string, whole characters only, at most `limit` bytes.
// `cut` tells whether characters were left out.
std::string Escaped(std::string_view text, std::size_t limit, bool* cut = nullptr) {
  std::string out;
  std::string one;
  if (cut != nullptr) *cut = false;
  while (!text.empty()) {
    const std::size_t length = std::max<std::size_t>(CharacterLength(text), 1);
    one.clear();
    AppendEscaped(one, text.substr(0, length));
    if (out.size() + one.size() > limit) {
      if (cut != nullptr) *cut = true;
      break;
    }
    out += one;
    text.remove_prefix(length);
  }
  return out;
}

void AddField(std::string& body, std::string_view name, std::string_view escapedValue) {
  body += body.size() > 1 ? ",\"" : "\"";
  body += name;
  body += "\":\"";
  body += escapedValue;
  body += '"';
}

struct ShortFields {
  std::string account, cause, title, time, topic, link;
};

// Everything but the text; `text` goes where the two text fields stand.
std::string Body(const ShortFields& fields, std::string_view text) {
  std::string body = "{";
  AddField(body, "account", fields.account);
  AddField(body, "cause", fields.cause);
  AddField(body, "title", fields.title);
  AddField(body, "text", text);
  AddField(body, "time", fields.time);
  if (!fields.link.empty()) AddField(body, "link", fields.link);
  AddField(body, "message", text);
  if (!fields.topic.empty()) AddField(body, "topic", fields.topic);
  if (!fields.link.empty()) AddField(body, "click", fields.link);
  body += ",\"priority\":" + std::to_string(kWebhookPriority);
  body += ",\"tags\":[\"warning\"]";
  if (!fields.link.empty()) {
    body += ",\"extras\":{\"client::notification\":{\"click\":{\"url\":\"" + fields.link + "\"}}}";
  }
  body += '}';
  return body;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = CharacterLength(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (text.front() != '\0') out += text.substr(0, length);
    text.remove_prefix(length);
  }
  return out;
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local) == 0) return {};
  const long offset = local.tm_gmtoff;
  const long minutes = std::labs(offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(stamp) + zone;
}

std::string WebhookBody(const OutgoingNotice& notice, const NotifySettings& settings) {
  ShortFields fields;
  fields.account = Escaped(ValidUtf8(notice.account), kAccountLimit);
  fields.cause = Escaped(ValidUtf8(notice.cause), kCauseLimit);
  fields.title = Escaped(ValidUtf8(notice.title), kTitleLimit);
  fields.time = IsoLocalTime(notice.time);
  fields.topic = Escaped(ValidUtf8(settings.webhookTopic), kTopicLimit);
  bool linkCut = false;
  fields.link = Escaped(ValidUtf8(notice.link), kLinkLimit, &linkCut);
  if (linkCut) fields.link.clear();

  // The text stands twice (text, message): each copy gets half of what the rest leaves.
  const std::size_t rest = Body(fields, {}).size();
  const std::size_t room = (kWebhookBodyLimit - 1 - rest) / 2;
  bool cut = false;
  std::string text = Escaped(ValidUtf8(notice.text), room, &cut);
  if (cut) {
    text = Escaped(ValidUtf8(notice.text), room - kEllipsis.size());
    text += kEllipsis;
  }
  return Body(fields, text);
}

}  // namespace tallowby::notify
