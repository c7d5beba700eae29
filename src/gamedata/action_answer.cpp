// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/action_answer.h"

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::gamedata {
namespace {

constexpr std::string_view kRoot = "<QQHOME";
constexpr std::string_view kRootEnd = "</QQHOME>";

// The position just past the '>' that closes the tag starting at `from` (0-based), '>' inside
// quoted values skipped; npos when the tag never closes.
std::size_t TagEnd(std::string_view answer, std::size_t from) {
  bool quoted = false;
  for (std::size_t at = from; at < answer.size(); ++at) {
    if (answer[at] == '"') quoted = !quoted;
    if (answer[at] == '>' && !quoted) return at + 1;
  }
  return std::string_view::npos;
}

// The value of attribute `name` in `tag`: the text after ` name="` up to the next '"'; nothing
// when it is missing or never closed.
std::string_view TagValue(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  const std::size_t to = tag.find('"', from);
  if (to == std::string_view::npos) return {};
  return tag.substr(from, to - from);
}

bool IsRootBoundary(std::string_view answer, std::size_t at) {
  if (at >= answer.size()) return true;
  const char c = answer[at];
  return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n';
}

// Control bytes become blanks, runs of blanks one blank, and none is left at either end.
std::string OneLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Each tag becomes a blank; a '<' that is never closed keeps what follows it.
std::string WithoutMarkup(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '<') {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t end = TagEnd(text, at);
    if (end == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.push_back(' ');
    at = end;
  }
  return out;
}

std::string Excerpt(std::string_view oneLine) {
  const std::string cut = text::CharacterPrefix(oneLine, kExcerptBytes);
  return cut.size() < oneLine.size() ? cut + text::Gb("…") : cut;
}

}  // namespace

ActionAnswer ReadActionAnswer(std::string_view answer) {
  ActionAnswer read;
  std::size_t root = answer.find(kRoot);
  while (root != std::string_view::npos && !IsRootBoundary(answer, root + kRoot.size())) {
    root = answer.find(kRoot, root + 1);
  }
  if (root == std::string_view::npos) return read;
  const std::size_t tagEnd = TagEnd(answer, root);
  const std::string_view tag = answer.substr(root, tagEnd == std::string_view::npos ? std::string_view::npos : tagEnd - root);
  read.code = std::string(TagValue(tag, "code"));
  read.message = text::Trim(TagValue(tag, "message"));
  if (tagEnd == std::string_view::npos) return read;
  const bool closesItself = tag.size() >= 2 && tag[tag.size() - 2] == '/';
  read.complete = closesItself || answer.find(kRootEnd, tagEnd) != std::string_view::npos;
  return read;
}

std::string WhatCameBack(std::string_view answer) {
  if (answer.empty()) return text::Gb("服务器没有回答");
  const ActionAnswer read = ReadActionAnswer(answer);
  // A cut-off answer may well have begun like a success: only its own bytes tell what arrived.
  if (!read.complete && answer.find(kRoot) != std::string_view::npos) {
    return text::Gb("服务器的回答不完整：") + Excerpt(OneLine(answer.substr(answer.find(kRoot))));
  }
  const std::string message = OneLine(read.message);
  if (!message.empty()) return text::Gb("服务器回答：") + Excerpt(message);
  std::string shown = OneLine(WithoutMarkup(answer));
  if (shown.empty()) shown = OneLine(answer);
  if (shown.empty()) {
    return text::Gb("服务器回答了") + text::Decimal(static_cast<std::int64_t>(answer.size())) + text::Gb("字节空白");
  }
  return text::Gb("服务器回答：") + Excerpt(shown);
}

}  // namespace tallowby::gamedata
