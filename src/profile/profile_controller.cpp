// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/profile_controller.h"

#include "gamedata/game_context.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::gamedata {

// Lends this controller's two refreshes to other code through callbacks in the context. The
// callbacks capture `this`, so the destructor clears them; otherwise a later call would reach a
// destroyed object.
ProfileController::ProfileController(const ProfilePages& pages, ui::AnalysisPage& analysis, GameContext& context)
    : pages_(pages), analysis_(analysis), context_(context) {
  context_.refresh.profile = [this] { RefreshProfile(); };
  context_.refresh.boxIndex = [this] { return RefreshBoxIndex(); };
}

ProfileController::~ProfileController() {
  context_.refresh.profile = nullptr;
  context_.refresh.boxIndex = nullptr;
}

// The `gamedata::` qualifier picks the free function; without it the name would find this member.
void ProfileController::RefreshProfile() { gamedata::RefreshProfile(pages_, context_); }

bool ProfileController::RefreshBoxIndex() { return gamedata::RefreshBoxIndex(analysis_, context_); }

}  // namespace tallowby::gamedata
