// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The random draw: one free card into the first empty ExchangeBox slot.

namespace tallowby::ui {
struct BoxesPage;
}

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

// 抽卡 and 抽卡次数按钮: draws one card into the first empty ExchangeBox slot in list order. A full
// ExchangeBox gets its line and no request; no draws left (the profile's, as the draw button shows
// them) gets a message box and no request; an empty row without a slot number gets nothing at all. Every
// outcome is one line, and the profile and both boxes are re-read, except after an answer that
// does not say the draw was done: its line says what came back, and nothing is re-read.
void DrawCard(ui::BoxesPage& boxes, gamedata::GameContext& context);

// 自动抽卡: whether a read that just found room in the ExchangeBox should be followed by one draw:
// the switch is on, the profile shows a free draw, the box has room, and no failed request asks
// the unattended work to wait.
bool ShouldDrawUnattended(const gamedata::GameContext& context);

}  // namespace tallowby::boxes
