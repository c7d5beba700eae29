// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pages 功能开关 and 炼卡炉 wired by their controller over a real settings file in a scratch folder
// (account 10001), a small catalogue, a standing clock and recorded message boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "stoves/switches_controller.h"
#include "stoves/stove_controller.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stoves::testing {

using text::Gb;

// Cards 85 and 86 as an order shows them, 90 sharing 86's name, and the last id of the table.
inline gamedata::CardCatalogue SmallCatalogue() {
  gamedata::CardCatalogue catalogue;
  catalogue.SetCard(85, {Gb("月光宝盒"), "9", "40"});
  catalogue.SetCard(86, {Gb("紫霞仙子"), "9", "40"});
  catalogue.SetCard(90, {Gb("紫霞仙子"), "9", "20"});
  catalogue.SetCard(gamedata::CardCatalogue::kMaxCardId, {Gb("末卡"), "9", "10"});
  return catalogue;
}

class SettingsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.settings.emplace(dir_.Path(), "10001");
    saved_ = runtime::CurrentServices();
    runtime::CurrentServices().messageBox = [this](const std::string& text, const std::string& title) {
      messages_.push_back(text::Gb18030ToUtf8(text) + "|" + text::Gb18030ToUtf8(title));
    };
    runtime::CurrentServices().now = [] { return runtime::LocalTime{2024, 5, 6, 7, 8, 9}; };
  }
  void TearDown() override { runtime::CurrentServices() = saved_; }

  const settings::SettingsFile& Settings() const { return *context_.settings; }
  // config.ini exactly as it lies on the disk.
  std::string ConfigBytes() const { return tallowby::testing::ReadBytes(Settings().Path()); }
  // Stores `key` = `value` (UTF-8 texts) as an earlier session would have.
  void Store(std::string_view key, const std::string& utf8Value) {
    ASSERT_TRUE(Settings().Write(key, Gb(utf8Value)));
  }
  // The activity log in UTF-8.
  std::string Log() const { return text::Gb18030ToUtf8(window_.info.activityLog.Text()); }
  void SelectPage(int page) { window_.tabs1.SelectPage(page); }

  tallowby::testing::ScratchDir dir_;
  ui::MainWindow window_;
  ui::SwitchesPage& switches_ = window_.switches;
  ui::StovePage& stove_ = window_.stove;
  gamedata::CardCatalogue catalogue_ = SmallCatalogue();
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  SwitchesController switches_controller_{window_.tabs1, window_.switches, context_};
  // The owner of page 炼卡炉: the order boxes, 生成, and the menu 炼卡 whose items add names to them.
  StoveController stoves_{window_.tabs1, window_.stove, window_.info.selfRefreshTimer, context_};
  std::vector<std::string> messages_;  // "text|title", UTF-8

 private:
  runtime::Services saved_;
};

}  // namespace tallowby::stoves::testing
