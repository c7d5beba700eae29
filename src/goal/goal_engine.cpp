// SPDX-License-Identifier: GPL-3.0-or-later
#include "goal/goal_engine.h"

#include <algorithm>
#include <map>
#include <set>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/theme_progress.h"
#include "goal/goal_settings.h"
#include "settings/settings_file.h"
#include "stoves/analysis_controller.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::goal {
namespace {

using State = GoalProgress::State;
using text::Decimal;
using text::Gb;

// Free ExchangeBox slots the engine keeps: a refine may buy three sources, and the collect that
// follows needs one more.
constexpr std::int64_t kRoomToKeep = 4;
// Operations one change may lead to before the engine waits for the next: enough to fill four
// stoves and make room, few enough that a service that answers "done" and changes nothing cannot
// keep the loop busy.
constexpr int kMaxStepsPerChange = 12;

// Compared as text with the catalogue's price: BuyMissingSources takes a source with any other
// price as one that cannot be bought.
constexpr std::string_view kSoldPrice = "10";

bool OwnSlot(const gamedata::StoveRow& row) { return row.slot >= 1 && row.slot <= stoves::kOwnStoves; }

// Counts down from the occupied rows instead of counting empty ones, so an own slot the list does
// not mention is free, and with no rows at all every own stove is. Rows in slots outside the own
// range do not take a stove away.
int FreeOwnStoves(const gamedata::StovesState& stoves) {
  int busy = 0;
  for (const gamedata::StoveRow& row : stoves.rows) {
    if (OwnSlot(row) && !row.Empty()) ++busy;
  }
  return std::max(0, stoves::kOwnStoves - busy);
}

// The rows can include empty slots, so their number alone does not tell how full a box is.
std::int64_t Occupied(const std::vector<gamedata::BoxSlot>& rows) {
  return std::count_if(rows.begin(), rows.end(), [](const gamedata::BoxSlot& row) { return !row.Empty(); });
}

std::string Bracketed(const gamedata::CardCatalogue& catalogue, int id) {
  return Gb("【") + catalogue.Card(id).name + Gb("】");
}

}  // namespace

GoalEngine::GoalEngine(gamedata::GameContext& context, GoalActions actions)
    : context_(context), actions_(std::move(actions)) {
  context_.goalEngine = this;
}

GoalEngine::~GoalEngine() {
  // Only this engine's own registration is withdrawn; one that another engine has made on the same
  // context since then stays.
  if (context_.goalEngine == this) context_.goalEngine = nullptr;
}

// Both refusals return before the settings, the cards or the progress are touched, so a goal
// already working goes on. True means the goal was taken up, not that it can proceed: the Work
// call at the end may already have stopped or completed it.
bool GoalEngine::Start(int themeId) {
  const std::vector<int> cards = gamedata::ThemeCards(themeId, context_.catalogue);
  if (cards.empty()) {
    context_.log.Append(Gb("[目标]没有编号为") + Decimal(themeId) + Gb("的套装。\r\n"));
    return false;
  }
  if (!context_.settings) {
    context_.log.Append(Gb("[目标]请先登录。\r\n"));
    return false;
  }
  // Read before writing, so that the stored choice about selling survives a new goal.
  StoredGoal stored = ReadGoal(*context_.settings);
  stored.themeId = themeId;
  stored.on = true;
  // A failed write does not refuse the goal; it works until the program ends.
  if (!WriteGoal(*context_.settings, stored)) {
    context_.log.Append(Gb("[信息]无法写入设置文件config.ini，目标在重启后不会继续。\r\n"));
  }
  // Begin must come before the log line, which takes the theme's name from the progress Begin
  // fills.
  Begin(themeId, cards);
  context_.log.Append(Gb("[目标]开始收集套装【") + progress_.themeName + Gb("】\r\n"));
  Work();
  return true;
}

// Puts the engine into the working state with a clean plan and progress. The held count and the
// costs stay zero until the first Replan, so every caller follows this with Work.
void GoalEngine::Begin(int themeId, std::vector<int> cards) {
  cards_ = std::move(cards);
  plan_ = {};
  // A new goal tells its end again, however the last one ended.
  context_.notices.Clear(gamedata::NoticeCause::kGoalReached);
  context_.notices.Clear(gamedata::NoticeCause::kGoalStopped);
  progress_ = {};
  progress_.themeId = themeId;
  progress_.themeName = context_.catalogue.Theme(themeId).name;
  progress_.state = State::kWorking;
  progress_.needed = static_cast<int>(cards_.size());
  Publish();
}

// A reached goal can be stopped too and then turns off. The theme, its cards and the counts are
// kept, so the page can still name the goal; a second call does nothing.
void GoalEngine::Stop() {
  if (progress_.state == State::kOff) return;
  progress_.state = State::kOff;
  progress_.reason.clear();
  progress_.reasonCard = 0;
  if (context_.settings) {
    StoredGoal stored = ReadGoal(*context_.settings);
    stored.on = false;
    if (!WriteGoal(*context_.settings, stored)) {
      context_.log.Append(Gb("[信息]无法写入设置文件config.ini，目标在重启后会继续。\r\n"));
    }
  }
  context_.notices.Clear(gamedata::NoticeCause::kGoalStopped);
  context_.log.Append(Gb("[目标]已停止收集套装【") + progress_.themeName + Gb("】\r\n"));
  Publish();
}

// Returns without a message when no goal is stored or the catalogue has no cards for it, as the
// player asked for nothing here.
void GoalEngine::Resume() {
  if (!context_.settings) return;
  const StoredGoal stored = ReadGoal(*context_.settings);
  if (stored.themeId <= 0) return;
  std::vector<int> cards = gamedata::ThemeCards(stored.themeId, context_.catalogue);
  if (cards.empty()) return;
  if (!stored.on) {
    // Shown as chosen, not worked on.
    cards_ = std::move(cards);
    progress_ = {};
    progress_.themeId = stored.themeId;
    progress_.themeName = context_.catalogue.Theme(stored.themeId).name;
    progress_.needed = static_cast<int>(cards_.size());
    // HeldCount counts against cards_, which therefore has to be set first. A finished goal also
    // comes this way, since Reached stores it as off, and the full count lets the page show it as
    // complete.
    progress_.held = HeldCount();
    Publish();
    return;
  }
  Begin(stored.themeId, std::move(cards));
  context_.log.Append(Gb("[目标]继续收集套装【") + progress_.themeName + Gb("】\r\n"));
  Work();
}

// A stopped goal is planned again as well: coins or box room may have arrived, and Replan then
// sets it working. Off and reached goals wait for Start or Resume.
void GoalEngine::OnChanged() {
  if (progress_.state != State::kWorking && progress_.state != State::kStopped) return;
  Work();
}

// The floor itself may be reached: with 500 coins and a floor of 400, a price of 100 passes and
// 101 does not. A negative floor refuses every purchase of a working goal.
bool GoalEngine::PurchaseAllowed(std::int64_t price) const {
  if (progress_.state != State::kWorking) return true;
  const std::int64_t floor = KeepCoins();
  return floor >= 0 && context_.state.profile.money - price >= floor;
}

std::int64_t GoalEngine::KeepCoins() const { return actions_.keepCoins ? actions_.keepCoins() : 0; }

// Counts distinct theme cards over both boxes: two copies, or one in each box, count once. Cards
// still in a stove are not included.
int GoalEngine::HeldCount() const {
  std::set<std::int64_t> held;
  for (const auto* rows : {&context_.state.boxRows.exchange, &context_.state.boxRows.safe}) {
    for (const gamedata::BoxSlot& row : *rows) {
      if (!row.Empty()) held.insert(row.cardId);
    }
  }
  return static_cast<int>(std::count_if(cards_.begin(), cards_.end(), [&](int id) { return held.contains(id); }));
}

bool GoalEngine::InTheme(std::int64_t cardId) const {
  return std::find(cards_.begin(), cards_.end(), cardId) != cards_.end();
}

// Alternates planning and acting, one action per plan, because each action changes the boxes,
// coins or stoves the plan was made from. Changes reported by the engine's own actions come back
// through OnChanged and end at running_; the next step's Replan picks them up.
void GoalEngine::Work() {
  if (running_) return;
  running_ = true;
  for (int step = 0; step < kMaxStepsPerChange; ++step) {
    // Planning comes before the pause test, so the progress is brought up to date even while
    // requests have to wait.
    if (!Replan()) break;
    // After a request the service did not carry out, the account's work waits a while.
    if (context_.retryPause.Waiting()) break;
    if (!Act()) break;
  }
  running_ = false;
  Publish();
}

// An empty text means the goal may go on. A capacity of zero or less is no usable limit and blocks
// nothing. Otherwise a full ExchangeBox blocks unless a goal card can move to a SafeBox with room,
// or a card outside the theme may be sold.
std::string GoalEngine::BlockedByRoom() const {
  const gamedata::GameState& state = context_.state;
  const std::int64_t slots = state.profile.slotnu;
  if (slots <= 0) return {};
  if (Occupied(state.boxRows.exchange) < slots) return {};
  const bool safeRoom = Occupied(state.boxRows.safe) < state.profile.coffernu;
  bool goalCard = false;
  bool otherCard = false;
  for (const gamedata::BoxSlot& row : state.boxRows.exchange) {
    if (row.Empty()) continue;
    (InTheme(row.cardId) ? goalCard : otherCard) = true;
  }
  if (goalCard && safeRoom) return {};
  // Selling counts as a way out only while the player's switch is on; the setting is read at the
  // moment it matters.
  if (otherCard && context_.settings && ReadGoal(*context_.settings).sell) return {};
  if (otherCard) return Gb("换卡箱满了，保险箱也放不下目标的卡片；请整理卡片箱，或勾选目标卖卡让程序卖掉目标用不到的卡片");
  return Gb("换卡箱和保险箱都满了，放的都是目标需要的卡片");
}

// Runs its checks in a fixed order: plan errors, completion, coin floor, room. The first that
// fails sets the state, and only a plan that passes them all lets Act run.
bool GoalEngine::Replan() {
  const gamedata::GameState& state = context_.state;
  // Before the boxes are read they would look empty, and the plan would buy cards the account
  // already has.
  if (!context_.settings || !state.boxes.read) return false;
  const stoves::PlanHoldings holdings = stoves::HoldingsFrom(state);
  plan_ = stoves::PlanRefineSet(cards_, holdings, context_.catalogue);
  // Set before the checks, so that a goal stopped below still shows its current count and costs.
  progress_.held = HeldCount();
  progress_.coinsToSpend = plan_.coins;
  progress_.secondsLeft = plan_.totalSeconds;
  if (!plan_.Ok()) {
    const std::string card = Bracketed(context_.catalogue, plan_.errorCard);
    switch (plan_.error) {
      case stoves::PlanError::kNoSource:
        Halt(card + Gb("既没有配方，商店也不卖"), plan_.errorCard);
        break;
      case stoves::PlanError::kLoop:
        Halt(card + Gb("的配方绕回了它自己"), plan_.errorCard);
        break;
      case stoves::PlanError::kTooLarge:
        Halt(Gb("要炼的卡片太多，无法规划"), plan_.errorCard);
        break;
      default:
        Halt(card + Gb("的资料不完整，无法规划"), plan_.errorCard);
        break;
    }
    return false;
  }
  // Tested before coins and room: a complete set needs neither, and must not be reported as
  // stopped.
  if (plan_.Complete()) {
    Reached();
    return false;
  }
  const std::int64_t floor = KeepCoins();
  if (floor < 0) {
    // Spending on a floor nobody can read could spend what the player meant to keep.
    Halt(Gb("tallowby.ini里[goal] keep-coins=的值不是金币数"), 0);
    return false;
  }
  // With 1000 coins and a floor of 300, 700 may be spent, so a plan costing 800 stops the goal
  // before its first purchase. The message shows a negative remainder as 0.
  const std::int64_t spendable = state.profile.money - floor;
  if (plan_.coins > spendable) {
    Halt(Gb("金币不够：还要花") + Decimal(plan_.coins) + Gb("金币买卡，保留") + Decimal(floor) + Gb("金币后只能花") +
             Decimal(std::max<std::int64_t>(0, spendable)) + Gb("金币"),
         0);
    return false;
  }
  if (std::string room = BlockedByRoom(); !room.empty()) {
    Halt(std::move(room), 0);
    return false;
  }
  if (progress_.state == State::kStopped) {
    progress_.state = State::kWorking;
    progress_.reason.clear();
    progress_.reasonCard = 0;
    context_.notices.Clear(gamedata::NoticeCause::kGoalStopped);
    context_.log.Append(Gb("[目标]可以继续收集套装【") + progress_.themeName + Gb("】了\r\n"));
  }
  return true;
}

// Does the first thing possible and returns true to have Work plan again; false ends this round
// until the next reported change.
bool GoalEngine::Act() {
  const gamedata::GameState& state = context_.state;
  // Room comes first, because the purchases and collects that follow need free slots.
  if (MakeRoom()) return true;

  const std::string order = stoves::OrderText(plan_.order);
  // Written only when it differs, so an unchanged plan does not touch the file. If storing fails,
  // nothing is refined or bought in this round.
  if (context_.Setting(settings::keys::kRefineOrder) != order) {
    const bool stored = actions_.storeOrder ? actions_.storeOrder(order)
                                            : context_.WriteSetting(settings::keys::kRefineOrder, order);
    if (!stored) return false;
  }

  if (plan_.startCount > 0 && FreeOwnStoves(state.stoves) > 0 && !plan_.order.empty()) {
    const int head = plan_.order.front();
    if (!BuyMissingSources(head)) return false;
    if (!actions_.refine || !actions_.refine(head)) return false;
    // The plan made after this refine's own refreshes stores the order without it.
    return true;
  }

  // The market cards of the set go in last: a refine would take them as its sources.
  if (plan_.order.empty() && !plan_.bought.empty()) {
    // One card at a time: the next plan sees the coins left and drops the card once the boxes show
    // it.
    const int card = plan_.bought.front();
    if (!Buy(card)) return false;
    return true;
  }
  return false;
}

// Checks the floor again for this single price, as the coins may have changed since the plan was
// made. A refusal by the floor stops the goal with a reason; a purchase that fails otherwise only
// ends the round.
bool GoalEngine::Buy(int cardId) {
  const gamedata::CardInfo& card = context_.catalogue.Card(cardId);
  const std::int64_t price = text::ToInt64(card.price);
  if (!PurchaseAllowed(price)) {
    Halt(Gb("再买") + Bracketed(context_.catalogue, cardId) + Gb("金币就会低于保留的") + Decimal(KeepCoins()) + Gb("金币"),
         cardId);
    return false;
  }
  return context_.BuyCard(card.themeId, Decimal(cardId)) == gamedata::Purchase::kBought;
}

// Works with copies, since a recipe can name a card twice: holding one 7, the recipe "7,7,9" uses
// it for the first 7 and lists 7 and 9 as missing. The whole recipe is looked through before the
// first purchase, so no coins go into one that still waits for a refined source.
bool GoalEngine::BuyMissingSources(int cardId) {
  std::map<std::int64_t, int> held;
  for (const auto* rows : {&context_.state.boxRows.exchange, &context_.state.boxRows.safe}) {
    for (const gamedata::BoxSlot& row : *rows) {
      if (!row.Empty()) ++held[row.cardId];
    }
  }
  std::vector<int> missing;
  for (const std::string& piece : text::Split(context_.catalogue.Recipe(cardId).requiredIds, ",")) {
    const int id = static_cast<int>(text::ToInt64(text::Trim(piece)));
    if (held[id] > 0) {
      --held[id];
    } else {
      // A source that is neither held nor sold comes out of a stove later; the plan waits for it.
      if (context_.catalogue.Card(id).price != kSoldPrice) return false;
      missing.push_back(id);
    }
  }
  for (int id : missing) {
    if (!Buy(id)) return false;
  }
  return true;
}

// Moves or sells at most one card; true means the boxes changed and a new plan is due.
bool GoalEngine::MakeRoom() {
  const gamedata::GameState& state = context_.state;
  const std::int64_t slots = state.profile.slotnu;
  if (slots <= 0) return false;
  const std::int64_t used = Occupied(state.boxRows.exchange);
  // With 20 slots, 17 used leaves 3, fewer than 4, so room is made; 16 used is enough. The smaller
  // bound keeps a box of under four slots from asking for more than it has.
  if (slots - used >= std::min(kRoomToKeep, slots)) return false;
  if (Occupied(state.boxRows.safe) < state.profile.coffernu && actions_.moveToSafeBox) {
    for (const gamedata::BoxSlot& row : state.boxRows.exchange) {
      if (row.Empty() || !InTheme(row.cardId)) continue;
      // Taken before the move, because row refers into the account's rows, which the move may
      // change.
      const int card = static_cast<int>(row.cardId);
      if (!actions_.moveToSafeBox(row.slot)) return false;
      context_.log.Append(Gb("[目标]把") + Bracketed(context_.catalogue, card) + Gb("放入保险箱，给换卡箱腾出位置\r\n"));
      return true;
    }
  }
  // Selling is the last way out, and only when the box is full: a card the goal does not need.
  if (used < slots || !actions_.sell || !ReadGoal(*context_.settings).sell) return false;
  for (const gamedata::BoxSlot& row : state.boxRows.exchange) {
    if (row.Empty() || InTheme(row.cardId)) continue;
    return actions_.sell(row.slot, static_cast<int>(row.cardId));
  }
  return false;
}

// The state test makes the end be told once. Storing the goal as off keeps the next login from
// working on it again.
void GoalEngine::Reached() {
  if (progress_.state == State::kReached) return;
  progress_.state = State::kReached;
  progress_.reason.clear();
  progress_.reasonCard = 0;
  progress_.coinsToSpend = 0;
  progress_.secondsLeft = 0;
  if (context_.settings) {
    StoredGoal stored = ReadGoal(*context_.settings);
    stored.on = false;
    // The result is ignored: the set is complete either way, and a goal left on is found complete
    // again by the next Resume.
    static_cast<void>(WriteGoal(*context_.settings, stored));
    // Nothing of the goal is left to refine.
    if (!context_.Setting(settings::keys::kRefineOrder).empty()) {
      if (actions_.storeOrder) {
        static_cast<void>(actions_.storeOrder(""));
      } else {
        static_cast<void>(context_.WriteSetting(settings::keys::kRefineOrder, ""));
      }
    }
  }
  context_.notices.Clear(gamedata::NoticeCause::kGoalStopped);
  context_.log.Append(Gb("[目标]套装【") + progress_.themeName + Gb("】已集齐\r\n"));
  context_.notices.Raise(gamedata::NoticeCause::kGoalReached);
  Publish();
}

// Replan comes here after every change while the obstacle lasts, so the same reason is told once.
// Amounts are part of the text: when the coins still needed change, it counts as a new reason.
void GoalEngine::Halt(std::string reason, int card) {
  if (progress_.state == State::kStopped && progress_.reason == reason) return;
  progress_.state = State::kStopped;
  progress_.reason = std::move(reason);
  progress_.reasonCard = card;
  context_.log.Append(Gb("[目标]套装【") + progress_.themeName + Gb("】无法继续：") + progress_.reason + "\r\n");
  // A new reason is told as a new notice.
  context_.notices.Clear(gamedata::NoticeCause::kGoalStopped);
  context_.notices.Raise(gamedata::NoticeCause::kGoalStopped, progress_.reason);
  Publish();
}

// The copy is made before the signal, because listeners read context_.goal and not the engine.
// Equal progress sends nothing, so callers may publish freely.
void GoalEngine::Publish() {
  if (context_.goal == progress_) return;
  context_.goal = progress_;
  context_.goalChanged.Emit();
}

}  // namespace tallowby::goal
