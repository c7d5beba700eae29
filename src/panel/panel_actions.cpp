// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/panel_actions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

#include "app/client.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/snapshot_json.h"
#include "goal/goal_page_controller.h"
#include "goal/goal_state.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "stoves/analysis_controller.h"
#include "stoves/collecting.h"
#include "stoves/orders.h"
#include "stoves/plan_view.h"
#include "stoves/refine_plan.h"
#include "stoves/refining.h"
#include "stoves/stove_controller.h"
#include "stoves/stove_status.h"
#include "stoves/switches.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/main_window.h"
#include "ui/pages/analysis_page.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/info_page.h"
#include "ui/pages/stove_page.h"
#include "ui/pages/switches_page.h"

namespace tallowby::panel {
namespace {

using text::Gb;
namespace keys = settings::keys;

// The longest account number and slot number taken; anything longer is no number of the game.
constexpr std::size_t kMaxAccountDigits = 20;
constexpr std::size_t kMaxSlotDigits = 4;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result of from_chars is not looked at: the text is known to be digits, and the callers allow
// 3 or 4 of them. A maxDigits of 10 or more could overflow int and leave 0 behind. With 4 digits
// allowed, "0042" gives 42, while "00042", "-1" and an empty text give nothing.
std::optional<int> SmallNumber(std::string_view text, std::size_t maxDigits) {
  if (!AllDigits(text) || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string Utf8(std::string_view gb) { return text::Gb18030ToUtf8(gb); }

ActionAnswer Refuse(int status, std::string_view message) { return {status, ErrorJson(message)}; }

// The fields of a request by name, once each, every one of them among `allowed` (UTF-8 names).
struct Fields {
  std::map<std::string, std::string> values;
  // Once this is set, `values` may hold just part of the request, so callers test it before they
  // use a field.
  std::optional<std::string> error;

  const std::string* Find(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

// Stops at the first bad field. Refusing unknown names means that a misspelt field is reported
// instead of silently ignored.
Fields ReadFields(const ActionFields& fields, std::initializer_list<std::string_view> allowed) {
  Fields out;
  for (const auto& [name, value] : fields) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      out.error = "unknown field: " + name;
      return out;
    }
    if (!out.values.emplace(name, value).second) {
      out.error = "the field " + name + " is given twice";
      return out;
    }
  }
  return out;
}

// A card the catalogue names, from a field; the reason otherwise.
std::optional<int> CatalogueCard(std::string_view text, const gamedata::CardCatalogue& catalogue) {
  // The range is tested before the catalogue is asked, so Card() is not called with an id outside
  // 1..kMaxCardId.
  const auto id = SmallNumber(text, 3);
  if (!id || *id < 1 || *id > gamedata::CardCatalogue::kMaxCardId || catalogue.Card(*id).name.empty()) {
    return std::nullopt;
  }
  return id;
}

// Three results: a missing field is false, "0" and "1" are taken as they read, and anything else,
// such as "true", gives nullopt with `error` filled. Callers have to test whether there is a value
// before they read it, since a false flag is a good answer.
std::optional<bool> Flag(const Fields& fields, const std::string& name, std::string* error) {
  const std::string* value = fields.Find(name);
  if (value == nullptr) return false;
  if (*value == "1") return true;
  if (*value == "0") return false;
  *error = "the field " + name + " is 0 or 1";
  return std::nullopt;
}

// What an action reports while it runs on the loop.
struct Reply {
  // An action that reports nothing counts as done; a body raises the status when it fails.
  int status = 200;
  std::string error;    // UTF-8; the answer's "error" when set
  std::string members;  // further JSON members, each starting with ","
};

// The activity lines and message boxes of the account while an action runs: the answer tells
// the player what the window would have shown.
class Watch {
 public:
  // Remembers the log's last sequence number and puts its own message box handler in place of the
  // current one. The handler captures `this`, hence the deleted copies, and the destructor has to
  // put the saved one back before the object is gone.
  explicit Watch(gamedata::GameContext& context)
      : context_(context), before_(context.log.LastSequence()), services_(runtime::CurrentServices()),
        saved_(services_.messageBox) {
    services_.messageBox = [this](const std::string& text, const std::string& title) {
      messages_.push_back(text);
      // The earlier handler still gets the message, so recording it takes nothing away from the
      // window.
      if (saved_) saved_(text, title);
    };
  }
  ~Watch() { services_.messageBox = saved_; }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Compares whole GB18030 texts byte for byte, so the argument has to be in GB18030 and match the
  // message exactly.
  bool Showed(std::string_view gb) const { return std::find(messages_.begin(), messages_.end(), gb) != messages_.end(); }

  void AppendTo(std::string& out) const {
    out += ",\"lines\":[";
    bool first = true;
    const auto recent = context_.log.Recent();
    for (const gamedata::LoggedLine& line : *recent) {
      if (line.sequence <= before_) continue;
      if (!first) out += ',';
      first = false;
      out += "{\"seq\":" + std::to_string(line.sequence) + ",\"text\":";
      AppendSafeJson(out, Utf8(line.text));
      out += '}';
    }
    out += "],\"messages\":[";
    first = true;
    for (const std::string& message : messages_) {
      if (!first) out += ',';
      first = false;
      AppendSafeJson(out, Utf8(message));
    }
    out += ']';
  }

 private:
  gamedata::GameContext& context_;
  std::uint64_t before_;
  runtime::Services& services_;
  std::function<void(const std::string&, const std::string&)> saved_;
  std::vector<std::string> messages_;
};

using Body = std::function<void(app::Client&, Watch&, Reply&)>;

// Runs `body` on the loop for a logged-in account and answers with what it reported and what
// the account showed meanwhile.
LoopAction OnLoop(Body body) {
  // Wraps a body into the function that is handed to the account's loop. It builds the answer in a
  // fixed order: ok, error if there is one, the body's own members, then lines and messages. An
  // action with nothing to report gives {"ok":true,"lines":[],"messages":[]}.
  return [body = std::move(body)](app::Client& client) -> ActionAnswer {
    gamedata::GameContext& context = client.Context();
    // An account without settings counts as not logged in; the body would read them, so it is not
    // run.
    if (!context.settings) return Refuse(409, "the account is not logged in");
    Reply reply;
    std::string out;
    {
      // The watch lives just for this block: it has to exist while the body runs and while its
      // lines are appended, and leaving the block restores the message box handler, also when the
      // body throws.
      Watch watch(context);
      body(client, watch, reply);
      out = "{\"ok\":";
      out += reply.status < 300 ? "true" : "false";
      if (!reply.error.empty()) {
        out += ",\"error\":";
        AppendSafeJson(out, reply.error);
      }
      // Members go in as they are, which is why they start with a comma: "ok" stands before them
      // in any case.
      out += reply.members;
      watch.AppendTo(out);
    }
    out += '}';
    return {reply.status, std::move(out)};
  };
}

// --- switches ---

constexpr std::array kSwitchKeys = {keys::kAutoCollect,    keys::kAutoSteal,          keys::kAutoRefine, keys::kAutoBuy,
                                    keys::kUseStealFriend, keys::kUseExchangeAccount, keys::kAutoDraw};

// Every key of page 功能开关, as stored.
constexpr std::array kSwitchPageKeys = {keys::kAutoCollect,        keys::kAutoSteal,    keys::kAutoRefine,
                                        keys::kAutoBuy,            keys::kUseStealFriend, keys::kUseExchangeAccount,
                                        keys::kAutoDraw,           keys::kStealFriend,  keys::kSecondaryAccounts};

// These keys hold "0" or "1"; the other two keys of the page hold account numbers and have checks
// of their own.
bool IsSwitchKey(std::string_view gbKey) {
  return std::find(kSwitchKeys.begin(), kSwitchKeys.end(), gbKey) != kSwitchKeys.end();
}

// Empty, or QQ numbers joined by "," (the way 指定小号 is stored).
bool AccountList(std::string_view text) {
  if (text.empty()) return true;
  for (const std::string& piece : text::Split(text, ",")) {
    if (!AllDigits(piece) || piece.size() > kMaxAccountDigits) return false;
  }
  // A comma at the end is refused whatever Split makes of it: "12345," is no list.
  return !text.ends_with(",");
}

// Checks the whole request before anything is changed, so one bad field leaves the account as it
// was. The answer is either a refusal or an action for the loop, with the other part left empty;
// the other Prepare functions follow the same pattern.
PreparedAction PrepareSwitches(const ActionFields& given) {
  // The field names are the keys in UTF-8; the values all ASCII, so stored bytes equal given ones.
  std::map<std::string, std::string> byUtf8Key;
  // Requests name the keys in UTF-8 while the settings use GB18030, so this map translates a field
  // name and at the same time decides which names are allowed.
  for (std::string_view key : kSwitchPageKeys) byUtf8Key.emplace(Utf8(key), std::string(key));
  std::vector<std::pair<std::string, std::string>> changes;  // GB18030 key, value
  std::map<std::string, bool> seen;
  for (const auto& [name, value] : given) {
    const auto key = byUtf8Key.find(name);
    if (key == byUtf8Key.end()) return {Refuse(400, "unknown field: " + name), {}};
    // Looking up a new name inserts false, so the first time passes and the second is refused.
    if (seen[name]) return {Refuse(400, "the field " + name + " is given twice"), {}};
    seen[name] = true;
    const std::string& gbKey = key->second;
    if (IsSwitchKey(gbKey) && value != "0" && value != "1") {
      return {Refuse(400, "the switch " + name + " is 0 or 1"), {}};
    }
    if (gbKey == keys::kStealFriend && !value.empty() && (!AllDigits(value) || value.size() > kMaxAccountDigits)) {
      return {Refuse(400, name + " is a QQ number (digits only) or empty"), {}};
    }
    if (gbKey == keys::kSecondaryAccounts && !AccountList(value)) {
      return {Refuse(400, name + " is QQ numbers (digits only) joined by \",\", or empty"), {}};
    }
    changes.emplace_back(gbKey, value);
  }
  if (changes.empty()) return {Refuse(400, "no switch is given"), {}};
  // The changes are captured by value, because the action runs later on the loop, when this
  // function has returned.
  return {{}, OnLoop([changes](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            ui::SwitchesPage& page = client.Window().switches;
            // What the page does not get from the request stays as stored, as when the player
            // opens the page, changes some boxes and clicks 保存.
            stoves::LoadSwitches(page, context);
            for (const auto& [key, value] : changes) {
              // A key without a check box is one of the two text fields, told apart below.
              if (ui::CheckBox* box = stoves::SwitchBoxOf(page, key)) {
                box->SetChecked(value == "1");
              } else if (key == keys::kStealFriend) {
                page.stealAccountEdit.SetText(value);
              } else {
                // The edit box takes one account per line, the request joins them with commas:
                // "111,222" becomes two lines.
                page.secondaryAccountsEdit.SetText(text::ReplaceAll(value, ",", "\r\n"));
              }
            }
            // Saving goes through the page's own button, so the panel and the window share one way
            // of storing. The comparison below reads the settings right after it and depends on
            // the click having finished its work.
            page.saveSwitchesButton.Click();
            std::string notStored;
            for (const auto& [key, value] : changes) {
              // 指定小号 is kept only while 自动购卡 is on; the answer shows what was kept.
              if (key == keys::kSecondaryAccounts && !context.IsOn(keys::kAutoBuy)) continue;
              // The stored value is the proof of success, not the click; the names of the keys
              // that differ are collected for one error.
              if (context.Setting(key) != value) notStored += (notStored.empty() ? "" : ", ") + Utf8(key);
            }
            if (!notStored.empty()) {
              reply.status = 500;
              reply.error = "config.ini was not written: " + notStored;
            }
            // Written after a failure too, so the page can show what is really stored.
            reply.members = ",\"switches\":{";
            bool first = true;
            for (std::string_view key : kSwitchPageKeys) {
              if (!first) reply.members += ',';
              first = false;
              AppendSafeJson(reply.members, Utf8(key));
              reply.members += ':';
              AppendSafeJson(reply.members, Utf8(context.Setting(key)));
            }
            reply.members += '}';
          })};
}

// --- orders ---

PreparedAction PrepareOrders(const ActionFields& given, const gamedata::CardCatalogue& catalogue) {
  const std::string refineName = Utf8(keys::kRefineOrder);
  const std::string stealName = Utf8(keys::kStealOrder);
  const Fields fields = ReadFields(given, {refineName, stealName});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  if (fields.values.empty()) return {Refuse(400, "no order is given"), {}};
  std::vector<std::pair<std::string, std::string>> orders;  // GB18030 key, order
  for (const auto& [name, order] : fields.values) {
    for (const std::string& piece : text::Split(order, "|")) {
      // Empty pieces are let through, so "12||15|" is accepted, and so is an empty order.
      if (piece.empty()) continue;
      if (!CatalogueCard(piece, catalogue)) return {Refuse(400, "unknown card in " + name + ": " + piece), {}};
    }
    orders.emplace_back(name == refineName ? std::string(keys::kRefineOrder) : std::string(keys::kStealOrder), order);
  }
  return {{}, OnLoop([orders](app::Client& client, Watch& watch, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            ui::StovePage& stove = client.Window().stove;
            // The boxes show an order as names; 生成 turns them back into the stored ids.
            stoves::LoadOrders(stove, context);
            // Both boxes were filled from the settings above, so an order that the request leaves
            // out keeps its stored content when the button is clicked.
            for (const auto& [key, order] : orders) {
              ui::EditBox& box = key == keys::kRefineOrder ? stove.refineOrderEdit : stove.stealOrderEdit;
              box.SetText(stoves::OrderToNames(order, context.catalogue));
            }
            stove.generateOrdersButton.Click();
            // Success is recognised by the message box text alone. If the window's wording
            // changes, this text has to change with it, or a stored order would be answered with a
            // 500.
            if (!watch.Showed(Gb("生成成功"))) {
              reply.status = 500;
              reply.error = "the orders were not stored";
            }
            reply.members = ",\"orders\":{";
            for (std::string_view key : {keys::kRefineOrder, keys::kStealOrder}) {
              if (key == keys::kStealOrder) reply.members += ',';
              AppendSafeJson(reply.members, Utf8(key));
              reply.members += ':';
              AppendSafeJson(reply.members, Utf8(context.Setting(key)));
            }
            reply.members += '}';
          })};
}

// --- stoves ---

PreparedAction PrepareCollect(const ActionFields& given) {
  const Fields fields = ReadFields(given, {"slot"});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  const std::string* slotText = fields.Find("slot");
  // A missing field and a malformed one both end up without a value and get the same refusal; "0"
  // parses but is refused by the range test that follows.
  const auto slot = slotText ? SmallNumber(*slotText, kMaxSlotDigits) : std::nullopt;
  if (!slot || *slot < 1) return {Refuse(400, "slot is a stove's number (digits)"), {}};
  return {{}, OnLoop([slot = *slot](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            const std::vector<gamedata::StoveRow>& rows = context.state.stoves.rows;
            // More than one row may carry the same slot number. The first one with a card is
            // taken, and a ready one replaces it: with slot 3 unready in row 1 and ready in row 4,
            // `chosen` goes from 1 to 4 and the search stops.
            int chosen = -1;
            for (std::size_t i = 0; i < rows.size(); ++i) {
              if (rows[i].slot != slot || rows[i].Empty()) continue;
              if (chosen < 0 || rows[i].ready) chosen = static_cast<int>(i);
              if (rows[i].ready) break;
            }
            if (chosen < 0) {
              reply.status = 409;
              reply.error = "stove " + std::to_string(slot) + " holds no card";
              return;
            }
            // Reached with an unready row only when no row of the slot is ready, because a ready
            // one would have been preferred.
            if (!rows[static_cast<std::size_t>(chosen)].ready) {
              reply.status = 409;
              reply.error = "the card of stove " + std::to_string(slot) + " is not ready yet";
              return;
            }
            stoves::StoveController& stoves = client.Stoves();
            // The collecting call is given the controller's state and no row number, so the row
            // has to be set there first.
            stoves.State().currentRow = stoves::CurrentStoveRowFrom(context.state.stoves, chosen);
            stoves::CollectStoveCard(stoves.Area(), stoves.State(), stoves::StartedBy::kUser);
          })};
}

// Shared by the refine and plan actions. Gives the card's id, or nothing with the reason in
// `error`, which tells apart a missing field, a card the catalogue does not name and one that
// cannot be refined.
std::optional<int> RefinedCard(const Fields& fields, const gamedata::CardCatalogue& catalogue, std::string* error) {
  const std::string* text = fields.Find("card");
  if (text == nullptr) {
    *error = "the field card is missing";
    return std::nullopt;
  }
  const auto card = CatalogueCard(*text, catalogue);
  if (!card) {
    *error = "unknown card: " + *text;
    return std::nullopt;
  }
  // A card needs both a theme and a recipe with required cards to count as refinable.
  if (catalogue.Card(*card).themeId.empty() || catalogue.Recipe(*card).requiredIds.empty()) {
    *error = "card " + *text + " is not made by refining";
    return std::nullopt;
  }
  return card;
}

PreparedAction PrepareRefine(const ActionFields& given, const gamedata::CardCatalogue& catalogue) {
  const Fields fields = ReadFields(given, {"card"});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  std::string error;
  const auto card = RefinedCard(fields, catalogue, &error);
  if (!card) return {Refuse(400, error), {}};
  return {{}, OnLoop([card = *card](app::Client& client, Watch&, Reply& reply) {
            const stoves::RefineOutcome outcome = stoves::RefineCard(client.Stoves().Area(), card);
            // An attempt that did not start still answers with status 200; the outcome word is
            // what tells the page, together with the lines logged meanwhile.
            reply.members = ",\"outcome\":\"";
            switch (outcome) {
              case stoves::RefineOutcome::kNotStarted:
                reply.members += "notStarted";
                break;
              case stoves::RefineOutcome::kStarted:
                reply.members += "started";
                break;
              case stoves::RefineOutcome::kBoughtSources:
                reply.members += "boughtSources";
                break;
            }
            reply.members += '"';
          })};
}

// For actions that are a plain button click. The list of allowed names is empty, so a request
// carrying a field is refused instead of having it ignored.
PreparedAction PrepareNoFields(const ActionFields& given, Body body) {
  const Fields fields = ReadFields(given, {});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  return {{}, OnLoop(std::move(body))};
}

// --- planner ---

std::string_view SourceWord(stoves::PlanSource source) {
  switch (source) {
    case stoves::PlanSource::kRefine:
      return "refine";
    case stoves::PlanSource::kBox:
      return "box";
    case stoves::PlanSource::kStove:
      return "stove";
    case stoves::PlanSource::kBuy:
      return "buy";
  }
  // Reached just for a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new source is not handled.
  return "buy";
}

// Writes two members without braces or a leading comma; the caller opens the object and goes on
// after them.
void AppendCard(std::string& out, int id, const gamedata::CardCatalogue& catalogue) {
  out += "\"card\":" + std::to_string(id) + ",\"name\":";
  AppendSafeJson(out, Utf8(catalogue.Card(id).name));
}

// Describes a plan whether it succeeded or not. A failed one gets planned:false and a reason, and
// the remaining members are still written, so a reader finds the same shape both times. Money is
// passed in, so that the page can set it beside the plan's coins.
std::string PlanJson(const stoves::RefinePlan& plan, const gamedata::CardCatalogue& catalogue, std::int64_t money) {
  std::string out = "{";
  AppendCard(out, plan.target, catalogue);
  out += ",\"planned\":";
  out += plan.Ok() ? "true" : "false";
  if (!plan.Ok()) {
    out += ",\"reason\":";
    AppendSafeJson(out, Utf8(stoves::PlanErrorText(plan, catalogue)));
  }
  out += ",\"tree\":[";
  // The tree goes out as a flat list in the plan's own order, with the depth of each node beside
  // it, rather than as nested objects.
  for (std::size_t i = 0; i < plan.tree.size(); ++i) {
    const stoves::PlanNode& node = plan.tree[i];
    out += i > 0 ? ",{" : "{";
    AppendCard(out, node.cardId, catalogue);
    out += ",\"depth\":" + std::to_string(node.depth) + ",\"source\":\"" + std::string(SourceWord(node.source)) +
           "\",\"refineSeconds\":" + std::to_string(node.refineSeconds) + "}";
  }
  out += "],\"purchases\":[";
  for (std::size_t i = 0; i < plan.purchases.size(); ++i) {
    const stoves::PlanPurchase& purchase = plan.purchases[i];
    out += i > 0 ? ",{" : "{";
    AppendCard(out, purchase.cardId, catalogue);
    out += ",\"count\":" + std::to_string(purchase.count) + ",\"coins\":" + std::to_string(purchase.coins) +
           ",\"inMarket\":" + (purchase.inMarket ? "true" : "false") + "}";
  }
  out += "],\"order\":[";
  for (std::size_t i = 0; i < plan.order.size(); ++i) out += (i > 0 ? "," : "") + std::to_string(plan.order[i]);
  out += "],\"orderText\":";
  AppendSafeJson(out, stoves::OrderText(plan.order));
  out += ",\"startCount\":" + std::to_string(plan.startCount) + ",\"coins\":" + std::to_string(plan.coins) +
         ",\"money\":" + std::to_string(money) + ",\"totalSeconds\":" + std::to_string(plan.totalSeconds) +
         ",\"busySeconds\":" + std::to_string(plan.busySeconds) + ",\"waits\":" + std::to_string(plan.waits) +
         ",\"exchangeBoxPeak\":" + std::to_string(plan.exchangeBoxPeak) +
         ",\"exchangeBoxOverflows\":" + (plan.exchangeBoxOverflows ? "true" : "false") + "}";
  return out;
}

// Finds the first entry that carries `data`. The result is -1 when there is none, which callers
// have to test before they select it.
int IndexOfData(const ui::ComboBox& combo, std::int64_t data) {
  for (int index = 0; index < combo.Count(); ++index) {
    if (combo.ItemData(index) == data) return index;
  }
  return -1;
}

// Chooses `card` on page 卡片分析 as the player would: its theme, then the card.
bool ChoosePlanCard(ui::AnalysisPage& page, int card, const gamedata::CardCatalogue& catalogue) {
  // The chooser may still be empty when nobody has used the page in the window; one that has
  // entries is left as it is.
  if (page.planThemeChooser.Count() == 0) stoves::FillPlanThemes(page.planThemeChooser, catalogue);
  const int theme = IndexOfData(page.planThemeChooser, text::ToInt64(catalogue.Card(card).themeId));
  if (theme < 0) return false;
  // The theme has to be set before the card is looked for, as the card chooser lists the cards of
  // the chosen theme.
  page.planThemeChooser.SetCurrentIndex(theme);
  const int index = IndexOfData(page.planCardChooser, card);
  if (index < 0) return false;
  page.planCardChooser.SetCurrentIndex(index);
  // Reads the choice back, so the caller clicks on only when the page really stands on this card.
  return page.planCardChooser.CurrentData() == card;
}

PreparedAction PreparePlan(const ActionFields& given, const gamedata::CardCatalogue& catalogue) {
  const Fields fields = ReadFields(given, {"card", "write", "start"});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  std::string error;
  const auto card = RefinedCard(fields, catalogue, &error);
  if (!card) return {Refuse(400, error), {}};
  const auto write = Flag(fields, "write", &error);
  // The second flag is read only when the first was good, which leaves the error of the first one
  // in place.
  const auto start = write ? Flag(fields, "start", &error) : std::nullopt;
  if (!write || !start) return {Refuse(400, error), {}};
  return {{}, OnLoop([card = *card, write = *write, start = *start](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            // Planned on the loop, from what the account holds at that moment, not from what it
            // held when the request came in.
            const stoves::RefinePlan plan =
                stoves::PlanRefine(card, stoves::HoldingsFrom(context.state), context.catalogue);
            reply.members = ",\"plan\":" + PlanJson(plan, context.catalogue, context.state.profile.money);
            // A plain question ends here with status 200, even for a card that cannot be planned:
            // the plan's own members say so. Once write or start is asked for, the same plan
            // becomes a 409, with its details still in the answer.
            if (!write && !start) return;
            if (!plan.Ok()) {
              reply.status = 409;
              reply.error = "the card cannot be planned now";
              return;
            }
            ui::AnalysisPage& page = client.Window().analysis;
            if (write) {
              if (!ChoosePlanCard(page, card, context.catalogue)) {
                reply.status = 500;
                reply.error = "the card could not be chosen on the planner's page";
                return;
              }
              page.writeOrderButton.Click();
              // The click gives no result, so the stored order is compared with the plan's. A
              // difference answers 500 and returns before the start button, so a start asked for
              // together with a write does not run on an order that was not written.
              const bool written = context.Setting(keys::kRefineOrder) == stoves::OrderText(plan.order);
              reply.members += ",\"written\":";
              reply.members += written ? "true" : "false";
              if (!written) {
                reply.status = 500;
                reply.error = "the order was not written";
                return;
              }
            }
            // With start=1 and no write=1, the plan is reported but not stored, and the button
            // works with the order already in the settings.
            if (start) page.startButton.Click();
          })};
}

// --- goal ---

// The goal's progress as the snapshot shows it, with the theme's and the reason card's names.
std::string GoalJson(const goal::GoalProgress& progress, const gamedata::CardCatalogue& catalogue) {
  std::string out = "{\"themeId\":" + std::to_string(progress.themeId) + ",\"themeName\":";
  AppendSafeJson(out, Utf8(progress.themeName));
  out += ",\"state\":\"" + std::string(goal::StateKey(progress.state)) + "\",\"held\":" +
         std::to_string(progress.held) + ",\"needed\":" + std::to_string(progress.needed) +
         ",\"coinsToSpend\":" + std::to_string(progress.coinsToSpend) +
         ",\"secondsLeft\":" + std::to_string(progress.secondsLeft) + ",\"reason\":";
  AppendSafeJson(out, Utf8(progress.reason));
  out += ",\"reasonCardId\":" + std::to_string(progress.reasonCard) + ",\"reasonCardName\":";
  // Card 0 stands for no card here; its name is given as an empty string without asking the
  // catalogue.
  AppendSafeJson(out, progress.reasonCard != 0 ? Utf8(catalogue.Card(progress.reasonCard).name) : std::string());
  out += '}';
  return out;
}

// Takes a theme to start, a stop, a coin floor, or the floor together with one of the others. The
// fields are checked here against the catalogue alone; whether the goal really starts is known
// only on the loop.
PreparedAction PrepareGoal(const ActionFields& given, const gamedata::CardCatalogue& catalogue) {
  const Fields fields = ReadFields(given, {"theme", "stop", "keep-coins"});
  if (fields.error) return {Refuse(400, *fields.error), {}};
  std::string error;
  const auto stop = Flag(fields, "stop", &error);
  if (!stop) return {Refuse(400, error), {}};
  std::optional<int> theme;
  if (const std::string* text = fields.Find("theme")) {
    // Only stop=1 clashes with a theme; stop=0 beside it is accepted and changes nothing.
    if (*stop) return {Refuse(400, "theme and stop=1 do not go together"), {}};
    theme = SmallNumber(*text, 3);
    if (!theme || *theme < 1 || *theme > gamedata::CardCatalogue::kMaxThemeId || catalogue.Theme(*theme).name.empty()) {
      return {Refuse(400, "unknown theme: " + *text), {}};
    }
  }
  std::optional<std::string> keepCoins;
  if (const std::string* text = fields.Find("keep-coins")) {
    // Checked for digits and length but kept as text, because it goes into the page's edit box as
    // the player would type it.
    if (!AllDigits(*text) || text->size() > ui::AnalysisPage::kKeepCoinsDigits) {
      return {Refuse(400, "keep-coins is a number of coins (digits only, at most " +
                              std::to_string(ui::AnalysisPage::kKeepCoinsDigits) + ")"),
              {}};
    }
    keepCoins = *text;
  }
  // A request with nothing but stop=0 asks for nothing and is refused here too.
  if (!theme && !*stop && !keepCoins) return {Refuse(400, "give theme, stop=1 or keep-coins"), {}};
  return {{}, OnLoop([theme, stop = *stop, keepCoins](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            ui::AnalysisPage& page = client.Window().analysis;
            goal::GoalPageController& goalPage = client.GoalPage();
            goalPage.Refresh();
            // The floor first: a goal started by the same request keeps it from its first purchase.
            if (keepCoins) {
              page.keepCoinsEdit.SetText(*keepCoins);
              // When the floor cannot be saved, the action ends before the theme is touched, so no
              // goal starts without the floor that came with it.
              if (!goalPage.KeepCoinsSaved()) {
                reply.status = 500;
                reply.error = "tallowby.ini was not written: keep-coins";
                return;
              }
            }
            if (theme) {
              const int index = IndexOfData(page.goalThemeChooser, *theme);
              if (index < 0) {
                reply.status = 409;
                reply.error = "theme " + std::to_string(*theme) + " has no cards";
                return;
              }
              page.goalThemeChooser.SetCurrentIndex(index);
              page.startGoalButton.Click();
              // The goal now in the context tells whether the start worked. There is no return
              // after a failure, so the answer still carries the goal as it stands.
              if (context.goal.themeId != *theme) {
                reply.status = 409;
                reply.error = "the goal did not start";
              }
            }
            // Cannot undo a start made just above, since a theme and stop=1 were refused together.
            if (stop) page.stopGoalButton.Click();
            // The floor is read back from the edit box, so the answer has it even when the request
            // did not set it.
            reply.members = ",\"goal\":" + GoalJson(context.goal, context.catalogue) + ",\"keepCoins\":" +
                            std::to_string(text::ToInt64(page.keepCoinsEdit.Text()));
          })};
}

// --- boxes ---

struct BoxRequest {
  int box = 0;  // 0 ExchangeBox, 1 SafeBox
  int slot = 0;
  bool confirmed = false;
};

// Shared by selling and moving. Checks just the form of the request; whether the slot exists and
// holds a card is decided on the loop by CardRow.
std::optional<BoxRequest> ReadBoxRequest(const ActionFields& given, std::string* error) {
  const Fields fields = ReadFields(given, {"box", "slot", "confirm"});
  if (fields.error) {
    *error = *fields.error;
    return std::nullopt;
  }
  BoxRequest request;
  const std::string* box = fields.Find("box");
  if (box == nullptr || (*box != "0" && *box != "1")) {
    *error = "box is 0 (换卡箱) or 1 (保险箱)";
    return std::nullopt;
  }
  request.box = *box == "1" ? 1 : 0;
  const std::string* slotText = fields.Find("slot");
  const auto slot = slotText ? SmallNumber(*slotText, kMaxSlotDigits) : std::nullopt;
  // Unlike a stove's number, 0 is accepted here.
  if (!slot) {
    *error = "slot is a box slot's number (digits)";
    return std::nullopt;
  }
  request.slot = *slot;
  const auto confirmed = Flag(fields, "confirm", error);
  if (!confirmed) return std::nullopt;
  request.confirmed = *confirmed;
  return request;
}

// Already UTF-8, unlike the names from the catalogue, so it goes into messages without conversion.
std::string BoxName(int box) { return box == 0 ? "换卡箱" : "保险箱"; }

// The list row of the box's slot that holds a card; -1 (with the reply filled) otherwise.
int CardRow(const gamedata::GameContext& context, const BoxRequest& request, Reply& reply) {
  const std::vector<gamedata::BoxSlot>& rows =
      request.box == 0 ? context.state.boxRows.exchange : context.state.boxRows.safe;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Gives the position in the list, not the slot number: the card of slot 7 may be in row 2.
    // Callers select the same position in the window's list, so that list and these rows have to
    // be in the same order.
    if (rows[i].slot == request.slot && !rows[i].Empty()) return static_cast<int>(i);
  }
  reply.status = 409;
  reply.error = BoxName(request.box) + " slot " + std::to_string(request.slot) + " holds no card";
  return -1;
}

// Without confirm=1: a 409 that says what would be done, for the page to ask.
bool Unconfirmed(const gamedata::GameContext& context, const BoxRequest& request, int row, std::string_view what,
                 Reply& reply) {
  // True means that the caller has to stop, with the question already in the reply. The 409 is not
  // a failure of the action: the page shows the text and sends the request again with confirm=1.
  if (request.confirmed) return false;
  // Uses the row without a check of its own; callers test CardRow's -1 first.
  const gamedata::BoxSlot& slot =
      (request.box == 0 ? context.state.boxRows.exchange : context.state.boxRows.safe)[static_cast<std::size_t>(row)];
  const gamedata::CardInfo& card = context.catalogue.Card(static_cast<int>(slot.cardId));
  reply.status = 409;
  reply.error = "confirm=1 is needed";
  reply.members = ",\"confirm\":";
  // Selling from slot 5 gives the question "卖掉换卡箱第5格的【…】", with the card's name in the brackets.
  AppendSafeJson(reply.members, std::string(what) + BoxName(request.box) + "第" + std::to_string(request.slot) +
                                    "格的【" + Utf8(card.name) + "】");
  reply.members += ",\"card\":" + std::to_string(slot.cardId) + ",\"price\":";
  AppendSafeJson(reply.members, Utf8(card.price));
  return true;
}

PreparedAction PrepareSell(const ActionFields& given) {
  std::string error;
  const auto request = ReadBoxRequest(given, &error);
  if (!request) return {Refuse(400, error), {}};
  // Refused before the loop is involved, since it follows from the request alone.
  if (request->box != 0) return {Refuse(400, "only cards of the 换卡箱 (box 0) are sold"), {}};
  return {{}, OnLoop([request = *request](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            const int row = CardRow(context, request, reply);
            // The order matters: a negative row ends the test before Unconfirmed would use it as
            // an index. Both calls have filled the reply when they stop the action.
            if (row < 0 || Unconfirmed(context, request, row, "卖掉", reply)) return;
            ui::BoxesPage& boxes = client.Window().boxes;
            // The menu item is given no row, so the row has to be selected first.
            boxes.exchangeBoxList.Select(row);
            boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
          })};
}

PreparedAction PrepareMove(const ActionFields& given) {
  std::string error;
  const auto request = ReadBoxRequest(given, &error);
  if (!request) return {Refuse(400, error), {}};
  return {{}, OnLoop([request = *request](app::Client& client, Watch&, Reply& reply) {
            gamedata::GameContext& context = client.Context();
            const int row = CardRow(context, request, reply);
            // Starts the question with the destination, and BoxName then adds where the card is
            // now: moving from slot 5 of box 0 reads "放入保险箱：换卡箱第5格的【…】".
            const std::string what = request.box == 0 ? "放入保险箱：" : "放入换卡箱：";
            if (row < 0 || Unconfirmed(context, request, row, what, reply)) return;
            ui::MainWindow& window = client.Window();
            // The two directions are on different pages of the window, each with its own list and
            // menu; the box in the request is the one the card leaves.
            if (request.box == 0) {
              window.boxes.exchangeBoxList.Select(row);
              window.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kMoveToSafeBox);
            } else {
              window.safeBox.safeBoxList.Select(row);
              window.safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
            }
          })};
}

}  // namespace

void AppendSafeJson(std::string& out, std::string_view utf8) {
  std::string quoted;
  gamedata::AppendJsonString(quoted, utf8);
  for (const char c : quoted) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
}

// The message has to be UTF-8; GB18030 texts are converted before they get here.
std::string ErrorJson(std::string_view message) {
  std::string out = "{\"error\":";
  AppendSafeJson(out, message);
  out += '}';
  return out;
}

// Entry point for the panel's requests, split in two halves. The chosen Prepare function runs at
// once, with nothing but the fields and the catalogue, and may refuse. What it returns otherwise
// is run on the account's loop, and only there is the client touched. Action names are matched
// exactly, and an unknown one gives a 404.
PreparedAction PrepareAction(std::string_view action, const ActionFields& fields,
                             const gamedata::CardCatalogue& catalogue) {
  if (action == "switches") return PrepareSwitches(fields);
  if (action == "orders") return PrepareOrders(fields, catalogue);
  if (action == "collect") return PrepareCollect(fields);
  if (action == "refine") return PrepareRefine(fields, catalogue);
  if (action == "start") {
    // Nothing is checked after the click: the answer is a 200, and the lines and messages
    // collected meanwhile tell what came of it.
    return PrepareNoFields(fields, [](app::Client& client, Watch&, Reply&) { client.Window().analysis.startButton.Click(); });
  }
  if (action == "draw") {
    return PrepareNoFields(fields, [](app::Client& client, Watch&, Reply&) { client.Window().info.drawButton.Click(); });
  }
  if (action == "plan") return PreparePlan(fields, catalogue);
  if (action == "sell") return PrepareSell(fields);
  if (action == "move") return PrepareMove(fields);
  if (action == "goal") return PrepareGoal(fields, catalogue);
  return {Refuse(404, "no such action: " + std::string(action)), {}};
}

}  // namespace tallowby::panel
