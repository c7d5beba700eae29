// SPDX-License-Identifier: GPL-3.0-or-later
#include "goal/goal_engine.h"

#include "gamedata/game_context.h"

namespace tallowby::goal {

GoalEngine::GoalEngine(gamedata::GameContext& context, GoalActions actions)
    : context_(context), actions_(std::move(actions)) {}

bool GoalEngine::Start(int themeId) {
  progress_.themeId = themeId;
  return false;
}
void GoalEngine::Stop() {}
void GoalEngine::Resume() {}
void GoalEngine::OnChanged() {}
bool GoalEngine::PurchaseAllowed(std::int64_t) const { return true; }
void GoalEngine::Work() {}
void GoalEngine::Reached() {}
void GoalEngine::Halt(std::string, int) {}
void GoalEngine::Publish() {}

}  // namespace tallowby::goal
