// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small check that a text is well-formed XML of the kind the charts write: balanced tags,
// quoted attributes, only the predefined or numeric entities, no markup in text. It also counts
// the elements by name, and gathers the text of the <title> elements.

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::testing {

// CheckXml stops at the first problem, so when error is set, the other two members hold just what
// was read before it.
struct XmlCheck {
  std::string error;  // empty when the text is well-formed
  std::map<std::string, int> elements;
  std::vector<std::string> titles;  // as written, entities not replaced
};

// Expects text[at] to be the '&'. The length covers the whole entity from '&' to ';', so "&lt;"
// gives 4, and it is written only when a ';' lies within ten bytes of the '&'.
inline bool XmlEntityAt(std::string_view text, std::size_t at, std::size_t* length) {
  const std::size_t end = text.find(';', at);
  if (end == std::string_view::npos || end - at > 10) return false;
  const std::string_view name = text.substr(at + 1, end - at - 1);
  bool ok = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
  // The size check rejects "&#;", which has nothing after the '#'.
  if (!ok && name.size() > 1 && name[0] == '#') {
    ok = true;
    for (std::size_t i = 1; i < name.size(); ++i) ok = ok && std::isxdigit(static_cast<unsigned char>(name[i]));
  }
  *length = end - at + 1;
  return ok;
}

inline XmlCheck CheckXml(std::string_view text) {
  XmlCheck check;
  // Names of the elements still open, innermost last; a closing tag has to match the back.
  std::vector<std::string> open;
  std::size_t i = 0;
  bool rooted = false;
  // While the loop runs, i is the start of the text run or tag being read, so the reported byte is
  // where that piece begins, not the offending character. For the two checks after the loop it is
  // the length of the text.
  const auto fail = [&](const std::string& why) {
    check.error = why + " at byte " + std::to_string(i);
    return check;
  };
  const auto checkText = [&](std::string_view part) -> bool {
    for (std::size_t k = 0; k < part.size(); ++k) {
      std::size_t length = 0;
      if (part[k] == '<' || part[k] == '>') return false;
      if (part[k] == '&') {
        if (!XmlEntityAt(part, k, &length)) return false;
        // The loop's own ++k adds the last step: at "&lt;" k moves by 3 here and then past the
        // ';'.
        k += length - 1;
      }
    }
    return true;
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      const std::size_t next = text.find('<', i);
      const std::string_view part = text.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
      if (!checkText(part)) return fail("markup in text");
      // Whitespace is let through because line breaks may stand before and after the root.
      if (open.empty() && part.find_first_not_of(" \t\r\n") != std::string_view::npos) return fail("text outside the root");
      // One entry is added per run of text, so a child element inside a title would split it into
      // several entries, and an empty title adds none.
      if (!open.empty() && open.back() == "title") check.titles.emplace_back(part);
      i = next == std::string_view::npos ? text.size() : next;
      continue;
    }
    // The tag ends at the first '>' even between quotes, so an attribute b="x>y" is cut short and
    // fails as unclosed.
    const std::size_t close = text.find('>', i);
    if (close == std::string_view::npos) return fail("unclosed tag");
    std::string_view tag = text.substr(i + 1, close - i - 1);
    if (tag.starts_with("?")) {
      i = close + 1;
      continue;
    }
    if (tag.starts_with("/")) {
      const std::string name(tag.substr(1));
      if (open.empty() || open.back() != name) return fail("</" + name + "> does not close the open element");
      open.pop_back();
      i = close + 1;
      continue;
    }
    const bool empty = tag.ends_with("/");
    // A '/' left in place would reach the attribute loop and fail there for want of a '='.
    if (empty) tag.remove_suffix(1);
    std::size_t k = 0;
    while (k < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[k])) || tag[k] == '-' || tag[k] == ':')) ++k;
    const std::string name(tag.substr(0, k));
    if (name.empty()) return fail("a tag without a name");
    if (open.empty() && rooted) return fail("a second root");
    // Attributes: name="value", values free of < and with valid entities.
    while (k < tag.size()) {
      while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
      if (k >= tag.size()) break;
      const std::size_t eq = tag.find('=', k);
      if (eq == std::string_view::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') return fail("an unquoted attribute");
      const std::size_t end = tag.find('"', eq + 2);
      if (end == std::string_view::npos) return fail("an unclosed attribute");
      if (!checkText(tag.substr(eq + 2, end - eq - 2))) return fail("markup in an attribute");
      k = end + 1;
    }
    ++check.elements[name];
    rooted = true;
    // A self-closed element is counted but not opened, since no closing tag follows to pop it.
    if (!empty) open.push_back(name);
    i = close + 1;
  }
  if (!open.empty()) return fail("<" + open.back() + "> is never closed");
  if (!rooted) return fail("no element");
  return check;
}

}  // namespace tallowby::testing
