// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include "text/text.h"

namespace tallowby::settings {

SettingsFile::SettingsFile(const std::filesystem::path& accountFolder, std::string qq)
    : file_(accountFolder / kSettingsFileName), qq_(std::move(qq)) {}

std::string SettingsFile::Read(std::string_view key) const { return file_.ReadValue(qq_, key); }

bool SettingsFile::Write(std::string_view key, std::string_view value) const {
  return file_.WriteValue(qq_, key, value);
}

bool SettingsFile::IsOn(std::string_view key) const { return text::ToInt64(Read(key)) == 1; }

bool SettingsFile::WriteDefaultSettings() const {
  // One write for all five, so that a crash cannot leave a config.ini that exists (and is
  // therefore never given its defaults again) with only some of them.
  return file_.WriteValues(qq_, {
                                    {std::string(keys::kAutoCollect), "0"},
                                    {std::string(keys::kAutoSteal), "0"},
                                    {std::string(keys::kStealOrder), ""},
                                    {std::string(keys::kUseStealFriend), ""},
                                    {std::string(keys::kStealFriend), ""},
                                });
}

std::optional<int> OrderHead(std::string_view order) {
  const std::size_t bar = order.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return text::ToInt32(order.substr(0, bar));
}

std::string DropOrderHead(std::string_view order) {
  const std::size_t bar = order.find('|');
  if (bar == std::string_view::npos) return std::string(order);
  return std::string(order.substr(bar + 1));
}

}  // namespace tallowby::settings
