// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web panel's state-changing requests do to an account: the switches of 功能开关, the two
// card orders, and the commands a player uses most (取卡, 自炼, 按顺序开炉, 抽卡, the planner of
// 卡片分析, selling and moving a card, the theme goal of 套装进度).
//
// A request is taken apart in two steps. PrepareAction checks every field on the panel's own
// thread, before anything is asked of the account, so bad input is refused with nothing done.
// What it hands back then runs on the account's own loop with its client core, and does there
// what the window's own controls do (the same pages, buttons and menu items), so a change made
// from the panel is stored with the same rules, keys and bytes as one made in the window.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowby::app {
class Client;
}

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::panel {

// The form fields of a request (UTF-8), in the order they came.
using ActionFields = std::vector<std::pair<std::string, std::string>>;

// The answer to give: an HTTP status and a JSON object.
struct ActionAnswer {
  int status = 200;
  std::string json;
};

using LoopAction = std::function<ActionAnswer(app::Client&)>;

// A checked request, or the answer that refuses it (then `run` is empty).
struct PreparedAction {
  ActionAnswer refusal;
  LoopAction run;
};

// The actions PrepareAction knows, as they are named in the request paths.
inline constexpr std::string_view kActionNames[] = {"switches", "orders", "collect", "refine", "start",
                                                    "draw",     "plan",   "sell",    "move",   "goal"};

// Checks `fields` for `action`. The action, when it runs on the account's loop, answers with the
// activity lines the account appended meanwhile ("lines") and the message boxes it showed
// ("messages"), besides what the action itself reports. `catalogue` must outlive the action.
[[nodiscard]] PreparedAction PrepareAction(std::string_view action, const ActionFields& fields,
                                           const gamedata::CardCatalogue& catalogue);

// A UTF-8 text as a JSON string in which "<", ">" and "&" are escaped too, so that an echoed
// text can never be read as markup, whatever a client does with the answer.
void AppendSafeJson(std::string& out, std::string_view utf8);

// {"error": message}.
[[nodiscard]] std::string ErrorJson(std::string_view message);

}  // namespace tallowby::panel
