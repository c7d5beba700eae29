// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where notices go besides the window and the activity log: section [notify] of tallowby.ini.
//
//   command=        a program and its arguments, run for each notice with the notice in its
//                   environment. Words are split at blanks; "double quotes" group blanks into a
//                   word and are removed ("" is an empty word). No shell sees it: no variables,
//                   no globbing, no redirection. Empty: no command.
//   webhook=        an http:// or https:// URL that each notice is POSTed to as JSON.
//   webhook-topic=  sent as the JSON field "topic" (ntfy's JSON publishing needs it).
//   webhook-token=  sent as "Authorization: Bearer <token>" (ntfy access tokens, Gotify app
//                   tokens). A secret: it never appears in a line the program writes.
//
// tallowby.ini is read as bytes, unconverted (see settings::IniFile), so the values reach the
// program's arguments and the JSON body as written: UTF-8 on any current Linux system.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::notify {

struct NotifySettings {
  std::vector<std::string> command;  // program, then its arguments; empty: the channel is off
  std::string webhook;               // empty: the channel is off
  std::string webhookTopic;
  std::string webhookToken;

  bool Any() const { return !command.empty() || !webhook.empty(); }
};

// The [notify] section of `iniFile`. A value that cannot be used leaves its channel off and adds
// one line to `error` (lines joined by '\n'; empty when all is well), naming the file and the key
// and never the token or a URL's query.
NotifySettings ReadNotifySettings(const std::filesystem::path& iniFile, std::string* error);

// The same from the four values as the file holds them (tests, and a caller with its own source).
NotifySettings ParseNotifySettings(std::string_view command, std::string_view webhook, std::string_view topic,
                                   std::string_view token, std::string* error);

// `line` split into words as command= is; false with `error` set for an unclosed quote.
bool SplitCommandWords(std::string_view line, std::vector<std::string>& words, std::string* error);

// A URL as lines may show it: without user name, password, query or fragment.
std::string UrlForLog(std::string_view url);

}  // namespace tallowby::notify
