// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The profile area's wiring: the box lists' context menus and their refresh items, and the
// profile and box-index refreshes that other areas call through the game context.

#include "profile/profile.h"
#include "runtime/signal.h"

namespace tallowby::gamedata {

class ProfileController {
 public:
  // The pages and the context must outlive the controller.
  ProfileController(const ProfilePages& pages, ui::AnalysisPage& analysis, GameContext& context);
  ~ProfileController();
  ProfileController(const ProfileController&) = delete;
  ProfileController& operator=(const ProfileController&) = delete;

  void RefreshProfile();
  [[nodiscard]] bool RefreshBoxIndex();

 private:
  ProfilePages pages_;
  ui::AnalysisPage& analysis_;
  GameContext& context_;
  runtime::Connections connections_;
};

}  // namespace tallowby::gamedata
