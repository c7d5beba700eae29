// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/notify_settings.h"

#include <algorithm>

#include "settings/ini_file.h"

namespace tallowby::notify {
namespace {

constexpr char kSection[] = "notify";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lowers only `text`, so `prefix` must be given in lower case. Only A to Z are folded, whatever
// the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The length of "http://" or "https://" at the start of `url`, or 0.
std::size_t SchemeLength(std::string_view url) {
  if (StartsWithNoCase(url, "http://")) return 7;
  if (StartsWithNoCase(url, "https://")) return 8;
  return 0;
}

// A byte that may stand in a URL or a header value as they are sent: no blank, no control byte.
bool IsVisibleAscii(char c) { return c > 0x20 && c < 0x7f; }

// Puts the line break between lines only, so one problem alone has none. A null `error` discards
// the line.
void AddError(std::string* error, const std::string& line) {
  if (error == nullptr) return;
  if (!error->empty()) *error += '\n';
  *error += line;
}

// Empty when `url` can be sent to; otherwise what is wrong with it.
std::string WebhookProblem(std::string_view url) {
  const std::size_t scheme = SchemeLength(url);
  if (scheme == 0) return "is not an http:// or https:// URL";
  for (const char c : url) {
    if (!IsVisibleAscii(c)) return "holds a blank, a control character or a byte outside ASCII (percent-encode it)";
  }
  const std::string_view rest = url.substr(scheme);
  const std::size_t hostEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, hostEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') return "names no host";
  return {};
}

}  // namespace

// Quotes only switch blank-splitting off and on, so they may stand inside a word: `run a"b c" ""`
// gives "run", "ab c" and an empty word.
bool SplitCommandWords(std::string_view line, std::vector<std::string>& words, std::string* error) {
  words.clear();
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Marks a word as begun even if nothing follows, which is how "" becomes an empty word.
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    if (error != nullptr) *error = "has a \" without its closing \"";
    // No partial command is left, so the caller finds `words` empty and the channel stays off.
    words.clear();
    return false;
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

std::string UrlForLog(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t separator = url.find("://");
  const std::size_t scheme = separator == std::string_view::npos ? 0 : separator + 3;
  const std::size_t hostEnd = url.find('/', scheme);
  const std::size_t at = url.substr(0, hostEnd).rfind('@');
  if (scheme == 0 || at == std::string_view::npos || at < scheme) return std::string(url);
  return std::string(url.substr(0, scheme)) + std::string(url.substr(at + 1));
}

// The channels are judged apart: a bad command does not stop a good webhook, nor the reverse.
// Problems are appended to `error`, and topic and token are stored only along with a usable URL.
NotifySettings ParseNotifySettings(std::string_view command, std::string_view webhook, std::string_view topic,
                                   std::string_view token, std::string* error) {
  NotifySettings settings;
  std::string problem;
  if (!SplitCommandWords(command, settings.command, &problem)) {
    AddError(error, "[notify] command= " + problem + "; no command is run");
  }
  if (!webhook.empty()) {
    if (const std::string urlProblem = WebhookProblem(webhook); !urlProblem.empty()) {
      AddError(error, "[notify] webhook= " + urlProblem + ": \"" + UrlForLog(webhook) + "\"; no webhook is sent");
    } else {
      // The token goes into a header line, which a line break would end early. An empty token
      // passes.
      bool tokenUsable = true;
      for (const char c : token) tokenUsable = tokenUsable && IsVisibleAscii(c);
      if (!tokenUsable) {
        AddError(error, "[notify] webhook-token= holds a blank, a control character or a byte outside ASCII; "
                        "no webhook is sent");
      } else {
        settings.webhook = std::string(webhook);
        settings.webhookTopic = std::string(topic);
        settings.webhookToken = std::string(token);
      }
    }
  }
  return settings;
}

NotifySettings ReadNotifySettings(const std::filesystem::path& iniFile, std::string* error) {
  const settings::IniFile ini(iniFile);
  std::string problems;
  NotifySettings settings =
      ParseNotifySettings(ini.ReadValue(kSection, "command"), ini.ReadValue(kSection, "webhook"),
                          ini.ReadValue(kSection, "webhook-topic"), ini.ReadValue(kSection, "webhook-token"), &problems);
  // Unlike ParseNotifySettings, this replaces what `error` held, with an empty text if there was
  // no problem.
  if (error != nullptr) {
    std::string named;
    std::size_t begin = 0;
    // Puts the file name before each line. For "a\nb" (size 3), begin goes 0, 2, 4: the last find
    // returns npos, min turns it into 3, and 4 ends the loop.
    while (!problems.empty() && begin <= problems.size()) {
      const std::size_t end = std::min(problems.find('\n', begin), problems.size());
      AddError(&named, iniFile.string() + ": " + problems.substr(begin, end - begin));
      begin = end + 1;
    }
    *error = named;
  }
  return settings;
}

}  // namespace tallowby::notify
