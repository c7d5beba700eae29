// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an update's signature covers: the version text the update host announces, a line feed and
// the file's bytes. Binding the version text in stops a host from passing an old signed file off
// as a newer version. The signer (the local game service) and the client share this one form.

#include <string>
#include <string_view>

namespace tallowby::update {

inline std::string UpdateMessage(std::string_view versionText, std::string_view file) {
  std::string message;
  message.reserve(versionText.size() + 1 + file.size());
  message.append(versionText);
  message.push_back('\n');
  message.append(file);
  return message;
}

}  // namespace tallowby::update
