// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/rules.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "gamedata/level_table.h"
#include "server/answers.h"
#include "server/clock.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes are kept as they stand: "%4" at the end and "%zz" both come out unchanged.
std::string UrlDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The level an account's experience has reached: one past the levels it has completed, at most
// the last level of the game's table.
int LevelOf(std::int64_t exp) {
  // Parsed on the first call and then shared by later ones.
  static const gamedata::LevelTable levels = gamedata::LevelTable::FromText(gamedata::LevelTableText());
  const int completed = levels.LevelIndexOf(exp);
  const int last = static_cast<int>(levels.Thresholds().size());
  // In a table of 3 thresholds, an account with all 3 completed stays at level 3 rather than 4.
  return std::min(completed + 1, last);
}

// The flag tells a refusal from a success. Methods here refuse before their first write to the
// store, so false goes with unchanged data; new checks must keep to that order.
Outcome Refuse(std::string body) { return Outcome{std::move(body), false}; }
Outcome Keep(std::string body) { return Outcome{std::move(body), true}; }

constexpr std::string_view kBadTargetType = "炼制的卡片类型不对";
constexpr std::string_view kBoxFullText = "您的换卡箱满了，不能取出炼制成功的卡片，请整理换卡箱后再试";

// The account a read is about: the one opuin names, or the caller's own when the request names
// none. Only a QQ number in digits names an account; "0", a sign, an empty value, a number out of
// range or any other text names none, so it is answered like an account the service does not
// know, never with the caller's own cards or stove.
std::optional<std::int64_t> NamedAccount(std::int64_t qq, const Form& form) {
  return form.IntOr("opuin", qq, kMinQq, kMaxQq);
}

// The stove card's type named by a refine or steal; 1 when it names none.
std::optional<int> TargetType(const Form& form) {
  // A missing type becomes 1, but one that is present and unreadable or out of range is refused
  // rather than replaced.
  const auto type = form.IntOr("targettype", 1, kMinTargetType, kMaxTargetType);
  if (!type) return std::nullopt;
  return static_cast<int>(*type);
}

}  // namespace

// Adds to the values already held, and a later key replaces an earlier one: "a=1&a=2" leaves 2.
// Decoding comes after the splitting, so an escaped "&" or "=" stays part of its key or value.
void Form::AddEncoded(std::string_view encoded) {
  for (const std::string& pair : text::Split(encoded, "&")) {
    if (pair.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives the key a and the value "b=c".
    const auto eq = pair.find('=');
    if (eq == std::string::npos) {
      values_[UrlDecode(pair)] = "";
    } else {
      values_[UrlDecode(std::string_view(pair).substr(0, eq))] = UrlDecode(std::string_view(pair).substr(eq + 1));
    }
  }
}

// A missing key and an empty value look the same here; Has tells them apart.
std::string Form::Get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

// The whole value must be one decimal number. Missing, empty, "12abc", "+5", " 5", a number past
// 64 bits and one outside min to max all give nullopt.
std::optional<std::int64_t> Form::Int(std::string_view key, std::int64_t min, std::int64_t max) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const std::string& value = it->second;
  // Without the sign test "-0" would be read as 0 and pass a range that starts at 0.
  if (value.empty() || (value.front() == '-' && min >= 0)) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  if (number < min || number > max) return std::nullopt;
  return number;
}

std::optional<std::int64_t> Form::IntOr(std::string_view key, std::int64_t fallback, std::int64_t min,
                                        std::int64_t max) const {
  // The fallback stands in for a missing key only and is not checked against the range. A bad
  // value gives nullopt, so callers can tell the two cases apart.
  if (!Has(key)) return fallback;
  return Int(key, min, max);
}

GameRules::GameRules(Store& store, const Catalogue& catalogue, const MarketRotation& market, std::uint64_t seed,
                     std::optional<int> refineSeconds)
    : store_(store),
      catalogue_(catalogue),
      market_(market),
      random_(seed ^ 0x5EED0F5EED0F5EEDULL),
      refineSeconds_(refineSeconds) {}

// A value given to the constructor replaces the time of every card; otherwise each card keeps its
// own.
int GameRules::RefineSeconds(const CatalogueCard& target) const {
  return refineSeconds_.value_or(target.refineSeconds);
}

// Inserts the account first and then fills its boxes. The returned copy matches what was inserted,
// since the starter cards are stored apart from it.
Account GameRules::Register(std::int64_t qq, std::optional<std::string> d1, std::int64_t now) {
  Account account;
  account.qq = qq;
  account.d1 = std::move(d1);
  // The last four digits without padding: 1234567 gives 4567, but 10005 gives just 5. Names can
  // therefore repeat.
  account.nick = "魔卡新人" + std::to_string(qq % 10000);
  account.money = 500;
  account.regti = now;
  account.lastloginti = now;
  account.randchance = 5;
  store_.InsertAccount(account);

  // A few cards of one purchasable theme: the sources of one recipe in the ExchangeBox, so a
  // new player can refine at once, and two more of the theme's base cards in the SafeBox.
  std::vector<const CatalogueTheme*> themes;
  for (const auto& [id, theme] : catalogue_.Themes()) {
    if (theme.flag == 0) themes.push_back(&theme);
  }
  // The catalogue must have at least one theme with flag 0, because the pick indexes this list.
  const CatalogueTheme* theme = themes[random_.Below(themes.size())];
  std::vector<int> base;
  const CatalogueCard* recipe = nullptr;
  for (int id : theme->cards) {
    const CatalogueCard* card = catalogue_.Card(id);
    if (card->price == kMarketPrice) base.push_back(id);
    // Takes the first refinable card in the theme's own order, so the recipe is fixed by the theme
    // and only the theme is random.
    if (!recipe && card->Refinable()) recipe = card;
  }
  int slot = 0;
  if (recipe) {
    // The sources go to slots 0, 1 and 2 of the new account's box.
    for (int source : recipe->sources) store_.PutCard(qq, kExchangeBox, slot++, source);
  }
  // The two picks are independent and may be the same card. A theme without base cards gives none.
  for (int k = 0; k < 2 && !base.empty(); ++k) {
    store_.PutCard(qq, kSafeBox, k, base[random_.Below(base.size())]);
  }
  return account;
}

// Slots count from 0, so slots is the capacity and slots - 1 the last one tried. A full box gives
// nullopt.
std::optional<int> GameRules::FirstEmptySlot(std::int64_t qq, Box box, int slots) {
  const auto cards = store_.BoxCards(qq, box);
  for (int slot = 0; slot < slots; ++slot) {
    if (!cards.contains(slot)) return slot;
  }
  return std::nullopt;
}

Outcome GameRules::Profile(std::int64_t qq, const Form& form, std::int64_t now) {
  const std::optional<std::int64_t> named = NamedAccount(qq, form);
  const auto account = named ? store_.GetAccount(*named) : std::nullopt;
  if (!account) return Refuse(answers::Plain(-1100, "用户不存在"));
  const std::int64_t target = *named;
  answers::ProfileView view;
  // Points at the local account, which lives until the answer has been built below.
  view.account = &*account;
  view.exchangeBox = store_.BoxCards(target, kExchangeBox);
  view.safeBox = store_.BoxCards(target, kSafeBox);
  view.exch = store_.ExchangeRestriction(target);
  view.now = now;
  return Keep(answers::Profile(view, catalogue_));
}

// Lists the slots from 1 to kFriendStoveSlot in order, with a line for an empty one too, and then
// the target's cards in other stoves.
Outcome GameRules::StoveShow(std::int64_t qq, const Form& form, std::int64_t now) {
  const std::optional<std::int64_t> named = NamedAccount(qq, form);
  if (!named || !store_.GetAccount(*named)) return Refuse(answers::Plain(-1100, "用户不存在"));
  const std::int64_t target = *named;
  std::map<int, StoveSlot> slots;
  for (const StoveSlot& s : store_.StoveOf(target)) slots[s.slot] = s;
  std::vector<answers::StoveLine> lines;
  for (int slot = 1; slot <= kFriendStoveSlot; ++slot) {
    answers::StoveLine line;
    line.slot = slot;
    if (const auto it = slots.find(slot); it != slots.end()) {
      const StoveSlot& s = it->second;
      // A slot's user is whose card is in it. In the target's own stove a different user means a
      // friend's card, and opuin then names that friend; for an own card it is 0.
      line.kind = s.user == target ? answers::StoveLineKind::kOwn : answers::StoveLineKind::kFriendInMine;
      line.cardId = s.cardId;
      line.btime = s.btime;
      line.times = s.times;
      line.type = s.type;
      line.opuin = s.user == target ? 0 : s.user;
    }
    lines.push_back(line);
  }
  for (const StoveSlot& s : store_.StealsBy(target)) {
    // Here opuin is the stove's owner, since the card's user is the target itself.
    lines.push_back({answers::StoveLineKind::kMineInFriend, s.slot, s.cardId, s.btime, s.times, s.type, s.owner});
  }
  return Keep(answers::Stove(target, lines, now));
}

// Returns an empty string when the recipe fits, else the message to show. It only reads the store;
// target and sources are to be used after success alone, as a failure can leave them partly
// filled.
std::string GameRules::CheckRecipe(std::int64_t qq, const Form& form, const CatalogueCard** target,
                                   Sources* sources) {
  const auto targetId = form.Int("targetid");
  *target = targetId ? catalogue_.Card(static_cast<int>(*targetId)) : nullptr;
  if (!*target || !(*target)->Refinable()) return "这张卡片不能炼制";
  // An absent or unreadable themeid is an empty optional, which equals no number, so it is refused
  // as well.
  if (form.Int("themeid") != (*target)->themeId) return "卡片与套装不符";
  std::array<int, 3> found{};
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k + 1);
    const auto slot = form.Int("slot" + n, 0, kMaxBoxSlot);
    const auto type = form.Int("slottype" + n, kExchangeBox, kSafeBox);
    if (!slot || !type) return "材料卡片的位置不对";
    sources->box[k] = static_cast<Box>(*type);
    sources->slot[k] = static_cast<int>(*slot);
    for (int j = 0; j < k; ++j) {
      // Otherwise one card could count twice in a recipe that needs two copies. Box and slot are
      // compared together, as slot 3 of one box is not slot 3 of the other.
      if (sources->box[j] == sources->box[k] && sources->slot[j] == sources->slot[k]) return "同一张卡片不能用两次";
    }
    const auto card = store_.CardAt(qq, sources->box[k], sources->slot[k]);
    if (!card) return "材料卡片不存在";
    found[k] = *card;
  }
  std::array<int, 3> wanted = (*target)->sources;
  // Sorting both sides makes the order irrelevant but not the number of copies: 7, 3, 7 matches a
  // recipe of 7, 7, 3, while 3, 3, 7 does not.
  std::sort(found.begin(), found.end());
  std::sort(wanted.begin(), wanted.end());
  if (found != wanted) return "材料卡片与配方不符";
  return {};
}

// Removes by position without looking at the cards, so CheckRecipe must have accepted these
// sources just before.
void GameRules::ConsumeSources(std::int64_t qq, const Sources& sources) {
  for (int k = 0; k < 3; ++k) store_.RemoveCard(qq, sources.box[k], sources.slot[k]);
}

// Checks the type, the recipe and the stove in turn, and only then swaps the three source cards
// for one stove entry.
Outcome GameRules::Refine(std::int64_t qq, const Form& form, std::int64_t now) {
  const std::optional<int> type = TargetType(form);
  if (!type) return Refuse(answers::Plain(-1001, kBadTargetType));
  const CatalogueCard* target = nullptr;
  Sources sources;
  if (std::string problem = CheckRecipe(qq, form, &target, &sources); !problem.empty()) {
    return Refuse(answers::Plain(-1001, problem));
  }
  std::map<int, StoveSlot> used;
  for (const StoveSlot& s : store_.StoveOf(qq)) used[s.slot] = s;
  // Slots start at 1, so 0 can mean that none is free.
  int free = 0;
  for (int slot = 1; slot <= kOwnStoveSlots && free == 0; ++slot) {
    if (!used.contains(slot)) free = slot;
  }
  // Must come before ConsumeSources, or a player with a full stove would lose the three cards.
  if (free == 0) return Refuse(answers::Plain(-1002, "炼卡炉都在使用中"));
  ConsumeSources(qq, sources);
  const int seconds = RefineSeconds(*target);
  // Owner and user are the same account here, which is how Collect and StoveShow know an own card.
  store_.PutStove({qq, free, qq, target->id, now, seconds, *type});
  return Keep(answers::Plain(0, "炼卡开始",
                             "<stove slotid=\"" + std::to_string(free) + "\" id=\"" + std::to_string(target->id) +
                                 "\" btime=\"" + std::to_string(now) + "\" times=\"" + std::to_string(seconds) +
                                 "\"/>"));
}

Outcome GameRules::Steal(std::int64_t qq, const Form& form, std::int64_t now) {
  const int hour = ServiceClock::LocalHour(now);
  // The opening hour is included and the closing hour is not: between 8 and 20, 8:00 would be open
  // and 20:00 closed.
  if (hour < kStealOpensHour || hour >= kStealClosesHour) return Refuse(answers::StealClosed());
  // An account has one steal at a time, over all friends. It ends when the card is taken, by
  // StealCollect or by the friend's Pin.
  if (!store_.StealsBy(qq).empty()) return Refuse(answers::StealBusy());
  const std::int64_t friendQq = form.Int("opuin").value_or(0);
  if (friendQq == qq) return Refuse(answers::Plain(-1003, "不能偷自己的炉子"));
  const std::optional<int> type = TargetType(form);
  if (!type) return Refuse(answers::Plain(-1001, kBadTargetType));
  if (!ValidQq(friendQq) || !store_.GetAccount(friendQq)) return Refuse(answers::Plain(-1100, "用户不存在"));
  // A friend's stove has a single slot for others, so whoever comes first holds it until the card
  // is taken.
  if (store_.StoveAt(friendQq, kFriendStoveSlot)) return Refuse(answers::Plain(-1004, "好友的炉子已经有人在用了"));
  const CatalogueCard* target = nullptr;
  Sources sources;
  if (std::string problem = CheckRecipe(qq, form, &target, &sources); !problem.empty()) {
    return Refuse(answers::Plain(-1001, problem));
  }
  ConsumeSources(qq, sources);
  // The friend owns the stove and the caller is its user. Pin and StealCollect both rely on these
  // two being different, and the cards spent were the caller's own.
  store_.PutStove({friendQq, kFriendStoveSlot, qq, target->id, now, RefineSeconds(*target), *type});
  return Keep(answers::Plain(0, "偷炉成功",
                             "<steal slotid=\"5\" id=\"" + std::to_string(target->id) + "\" opuin=\"" +
                                 std::to_string(friendQq) + "\"/>"));
}

// The common last step of Collect, Pin and StealCollect. They must have checked the time and the
// right to the card; this one only needs room in the ExchangeBox of qq, whose account must exist.
Outcome GameRules::TakeFromStove(std::int64_t qq, const StoveSlot& slot, std::string_view fullMessage,
                                 std::string_view doneMessage) {
  auto account = store_.GetAccount(qq);
  const auto box = FirstEmptySlot(qq, kExchangeBox, account->slotnu);
  // With no room the card stays in the stove, and the request can be repeated after a slot is
  // freed.
  if (!box) return Refuse(answers::BoxFull(fullMessage));
  // Uses the entry's owner and not qq, because in a steal the stove is the friend's.
  store_.RemoveStove(slot.owner, slot.slot);
  store_.PutCard(qq, kExchangeBox, *box, slot.cardId);
  // A card the catalogue does not know still moves to the box but earns no experience.
  if (const CatalogueCard* card = catalogue_.Card(slot.cardId)) {
    // The experience gained is the card's price: 100 with a card priced 40 becomes 140.
    account->exp += card->price;
    // The maximum keeps a stored level that is higher than the experience alone would give.
    account->lv = std::max(account->lv, LevelOf(account->exp));
    store_.UpdateAccount(*account);
  }
  return Keep(answers::Plain(0, doneMessage,
                             "<card id=\"" + std::to_string(slot.cardId) + "\" slot=\"" + std::to_string(*box) +
                                 "\"/>"));
}

Outcome GameRules::Collect(std::int64_t qq, const Form& form, std::int64_t now) {
  const auto slotId = form.Int("slotid", 1, kFriendStoveSlot);
  const auto slot = slotId ? store_.StoveAt(qq, static_cast<int>(*slotId)) : std::nullopt;
  // A friend's card in the caller's stove is refused here; taking that one is left to Pin, with
  // its longer wait.
  if (!slot || slot->user != qq) return Refuse(answers::Plain(-1010, "这个炉子里没有你的卡片"));
  // Started at 1000 with 600 seconds, the card is refused at 1599 and given at 1600.
  if (now < slot->btime + slot->times) return Refuse(answers::Plain(-1011, "卡片还没有炼好"));
  return TakeFromStove(qq, *slot, kBoxFullText, "取卡成功");
}

// The stove owner keeps a friend's card that was left too long. The request must name the friend
// whose card is there, so a stale view cannot take someone else's.
Outcome GameRules::Pin(std::int64_t qq, const Form& form, std::int64_t now) {
  const std::int64_t friendQq = form.Int("opuin").value_or(0);
  const auto slot = store_.StoveAt(qq, kFriendStoveSlot);
  if (!slot || slot->user == qq || slot->user != friendQq) {
    return Refuse(answers::Plain(-1010, "这个炉子里没有好友的卡片"));
  }
  // The friend may collect from btime + times on, and so has kPinDelaySeconds of head start before
  // the owner can take the card.
  if (now < slot->btime + slot->times + kPinDelaySeconds) return Refuse(answers::Plain(-1011, "还不能扣下这张卡片"));
  return TakeFromStove(qq, *slot, kBoxFullText, "扣卡成功");
}

Outcome GameRules::StealCollect(std::int64_t qq, const Form& form, std::int64_t now) {
  const std::int64_t friendQq = form.Int("opuin").value_or(0);
  // The caller's own number is ruled out at once, as a steal always lies in another account's
  // stove.
  const auto slot = friendQq != qq ? store_.StoveAt(friendQq, kFriendStoveSlot) : std::nullopt;
  if (!slot || slot->user != qq) return Refuse(answers::Plain(-1010, "好友的炉子里没有你的卡片"));
  if (now < slot->btime + slot->times) return Refuse(answers::Plain(-1011, "卡片还没有炼好"));
  return TakeFromStove(qq, *slot, kBoxFullText, "偷卡成功");
}

Outcome GameRules::MarketRead(std::int64_t now) {
  // All three parts come from the same now, so the lists and the countdown agree even at the
  // moment of a change.
  return Keep(answers::Market(market_.Current(now), market_.Next(now), MarketRotation::SecondsLeft(now), catalogue_));
}

// Swaps a held card for one in the current rotation, without touching money.
Outcome GameRules::Exchange(std::int64_t qq, const Form& form, std::int64_t now) {
  const auto dest = form.Int("dest");
  // Besides the rule itself, this check is what lets the catalogue lookup below be used without a
  // null test.
  if (!dest || !market_.InCurrent(now, static_cast<int>(*dest))) return Refuse(answers::NotInMarket());
  const CatalogueCard* wanted = catalogue_.Card(static_cast<int>(*dest));
  if (form.Int("theme") != wanted->themeId) return Refuse(answers::Plain(-1202, "卡片与套装不符"));
  const auto slot = form.Int("slot");
  const auto account = store_.GetAccount(qq);
  if (!slot || *slot < 0 || *slot >= account->slotnu) return Refuse(answers::Plain(-1203, "换卡箱里没有这张卡片"));
  const auto held = store_.CardAt(qq, kExchangeBox, static_cast<int>(*slot));
  // The client must name the card it believes is in the slot, so an outdated view does not give
  // away a different one.
  if (!held || form.Int("src") != *held) return Refuse(answers::Plain(-1203, "换卡箱里没有这张卡片"));
  // The new card goes into the same slot and takes the old one's place, so no empty slot is
  // needed.
  store_.PutCard(qq, kExchangeBox, static_cast<int>(*slot), wanted->id);
  return Keep(answers::MarketDone("交换成功"));
}

Outcome GameRules::Buy(std::int64_t qq, const Form& form) {
  const auto cardId = form.Int("card_id");
  const CatalogueCard* card = cardId ? catalogue_.Card(static_cast<int>(*cardId)) : nullptr;
  // Only cards at exactly the market price are sold, and unlike Exchange this does not depend on
  // the rotation.
  if (!card || card->price != kMarketPrice || form.Int("theme_id") != card->themeId) {
    return Refuse(answers::Plain(-1210, "这张卡片不出售"));
  }
  auto account = store_.GetAccount(qq);
  const auto slot = FirstEmptySlot(qq, kExchangeBox, account->slotnu);
  if (!slot) return Refuse(answers::BoxFull("您的换卡箱满了，不能购买卡片，请整理换卡箱后再试"));
  // Money equal to the price is enough and leaves 0. A full box is reported before a lack of
  // money.
  if (account->money < card->price) return Refuse(answers::Plain(-1211, "金币不足"));
  account->money -= card->price;
  store_.UpdateAccount(*account);
  store_.PutCard(qq, kExchangeBox, *slot, card->id);
  return Keep(answers::MarketDone("购买成功"));
}

Outcome GameRules::Sell(std::int64_t qq, const Form& form) {
  const auto slot = form.Int("slot_no", 0, kMaxBoxSlot);
  // Without a type the sale is from the ExchangeBox; a type that is present but wrong is refused.
  const auto type = form.IntOr("type", kExchangeBox, kExchangeBox, kSafeBox);
  if (!slot || !type) return Refuse(answers::SellRefused("找不到相应的记录"));
  const Box box = static_cast<Box>(*type);
  const auto cardId = store_.CardAt(qq, box, static_cast<int>(*slot));
  if (!cardId) return Refuse(answers::SellRefused("找不到相应的记录"));
  const CatalogueCard* card = catalogue_.Card(*cardId);
  // A card missing from the catalogue can still be sold, for 0, and leaves the box.
  const int price = card ? card->price : 0;
  auto account = store_.GetAccount(qq);
  account->money += price;
  store_.UpdateAccount(*account);
  store_.RemoveCard(qq, box, static_cast<int>(*slot));
  return Keep(answers::SellDone(account->money, price, *cardId));
}

// Moves one card to the other box. The type names the box it leaves, and the destination follows
// from that.
Outcome GameRules::StorageExchange(std::int64_t qq, const Form& form) {
  const auto type = form.Int("type", kExchangeBox, kSafeBox);
  const auto src = form.Int("src", 0, kMaxBoxSlot);
  const auto dest = form.Int("dest", 0, kMaxBoxSlot);
  if (!type || !src || !dest) {
    return Refuse(answers::StorageRefused("参数错误"));
  }
  const Box from = static_cast<Box>(*type);
  const Box to = from == kExchangeBox ? kSafeBox : kExchangeBox;
  const auto account = store_.GetAccount(qq);
  // Each box has its own size in the account: slotnu for the ExchangeBox, coffernu for the
  // SafeBox.
  const int capacity = to == kExchangeBox ? account->slotnu : account->coffernu;
  const auto cardId = store_.CardAt(qq, from, static_cast<int>(*src));
  if (!cardId) return Refuse(answers::StorageRefused("这个位置没有卡片"));
  // An occupied destination is refused, so this moves a card and does not swap two.
  if (*dest < 0 || *dest >= capacity || store_.CardAt(qq, to, static_cast<int>(*dest))) {
    return Refuse(answers::StorageRefused("目标位置不是空的"));
  }
  store_.RemoveCard(qq, from, static_cast<int>(*src));
  store_.PutCard(qq, to, static_cast<int>(*dest), *cardId);
  return Keep(answers::StorageDone(from, static_cast<int>(*src), static_cast<int>(*dest), *cardId));
}

int GameRules::DrawCardId() {
  // Mostly the market's base cards; now and then a card one step up.
  std::vector<int> pool;
  // Decided once, before the loop: one draw in ten uses the cards at twice the market price, the
  // others those at the market price. Within the pool each card is equally likely.
  const bool rare = random_.Below(10) == 0;
  for (const auto& [id, card] : catalogue_.Cards()) {
    if (card.price == (rare ? 2 * kMarketPrice : kMarketPrice)) pool.push_back(id);
  }
  // If no card has the chosen price, the market's list stands in, so that the pick has something
  // to index.
  if (pool.empty()) pool = catalogue_.MarketCards();
  return pool[random_.Below(pool.size())];
}

Outcome GameRules::Draw(std::int64_t qq, const Form& form, std::int64_t now) {
  auto account = store_.GetAccount(qq);
  const auto slot = form.Int("iSlotNo");
  if (account->randchance < 1) return Refuse(answers::DrawRefused("剩余抽卡次数不足"));
  if (!slot || *slot < 0 || *slot >= account->slotnu) return Refuse(answers::DrawRefused("换卡箱没有这个位置"));
  // The slot must be empty, or the drawn card would replace the one there.
  if (store_.CardAt(qq, kExchangeBox, static_cast<int>(*slot))) {
    return Refuse(answers::DrawRefused("这个位置已经有卡片了"));
  }
  // Drawn after the last check, so a refused request uses up neither a chance nor a random number.
  const int cardId = DrawCardId();
  account->randchance -= 1;
  account->lastrandti = now;
  store_.UpdateAccount(*account);
  store_.PutCard(qq, kExchangeBox, static_cast<int>(*slot), cardId);
  return Keep(answers::DrawDone(cardId, static_cast<int>(*slot), account->randchance));
}

// Sets a slot directly, with no cost: id 0 empties it, and a known card is put there whether or
// not the slot is taken.
Outcome GameRules::GiveCard(const Form& form) {
  const auto qq = form.Int("qq");
  const auto box = form.Int("box");
  const auto slot = form.Int("slot");
  const auto card = form.Int("id");
  auto account = qq ? store_.GetAccount(*qq) : std::nullopt;
  if (!account || !box || (*box != 0 && *box != 1) || !slot || *slot < 0 || !card) {
    return Refuse(answers::Plain(-9001, "bad request"));
  }
  const int capacity = *box == kExchangeBox ? account->slotnu : account->coffernu;
  // Applies to emptying as well as to filling, with the size of the box named.
  if (*slot >= capacity) return Refuse(answers::Plain(-9001, "slot out of range"));
  if (*card == 0) {
    store_.RemoveCard(*qq, static_cast<Box>(*box), static_cast<int>(*slot));
  } else if (catalogue_.Card(static_cast<int>(*card))) {
    store_.PutCard(*qq, static_cast<Box>(*box), static_cast<int>(*slot), static_cast<int>(*card));
  } else {
    return Refuse(answers::Plain(-9001, "unknown card"));
  }
  return Keep(answers::Plain(0, "ok"));
}

Outcome GameRules::SetMoney(const Form& form) {
  const auto qq = form.Int("qq");
  const auto money = form.Int("money");
  auto account = qq ? store_.GetAccount(*qq) : std::nullopt;
  if (!account || !money || *money < 0) return Refuse(answers::Plain(-9001, "bad request"));
  // Replaces the balance and does not add to it.
  account->money = *money;
  store_.UpdateAccount(*account);
  return Keep(answers::Plain(0, "ok"));
}

Outcome GameRules::SetDraws(const Form& form) {
  const auto qq = form.Int("qq");
  const auto draws = form.Int("randchance");
  auto account = qq ? store_.GetAccount(*qq) : std::nullopt;
  // The upper bound also keeps the value well inside an int for the cast below.
  if (!account || !draws || *draws < 0 || *draws > 1000000) return Refuse(answers::Plain(-9001, "bad request"));
  account->randchance = static_cast<int>(*draws);
  store_.UpdateAccount(*account);
  return Keep(answers::Plain(0, "ok"));
}

Outcome GameRules::SetExchangeRestriction(const Form& form) {
  const auto qq = form.Int("qq");
  const std::string exch = form.Get("exch");
  if (!qq || !store_.GetAccount(*qq)) return Refuse(answers::Plain(-9001, "bad request"));
  // Four theme ids, each 0 (no theme) or one of the catalogue's.
  int places = 0;
  std::size_t start = 0;
  // The "<=" lets a trailing comma yield one last empty piece, which is refused. "0,0,0,0" has
  // size 7 with pieces at 0, 2, 4 and 6; then start is 8 and the loop ends.
  while (start <= exch.size()) {
    // Without another comma, find gives npos and the minimum turns it into the end of the text.
    const std::size_t end = std::min(exch.find(',', start), exch.size());
    const std::string_view piece = std::string_view(exch).substr(start, end - start);
    int theme = -1;
    const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), theme);
    const bool known = theme == 0 || catalogue_.Theme(theme) != nullptr;
    // The number must fill its piece, so "1x" and " 1" are refused.
    if (piece.empty() || error != std::errc() || rest != piece.data() + piece.size() || !known) {
      return Refuse(answers::Plain(-9001, "bad restriction"));
    }
    ++places;
    start = end + 1;
  }
  if (places != 4) return Refuse(answers::Plain(-9001, "bad restriction"));
  // Stored as the text that was sent, once all four places have passed.
  store_.SetExchangeRestriction(*qq, exch);
  return Keep(answers::Plain(0, "ok"));
}

Outcome GameRules::FinishStove(const Form& form, std::int64_t now) {
  const auto owner = form.Int("qq");
  const auto slotId = form.Int("slot");
  auto slot = owner && slotId ? store_.StoveAt(*owner, static_cast<int>(*slotId)) : std::nullopt;
  if (!slot) return Refuse(answers::Plain(-9001, "empty stove slot"));
  // Far enough back that both the card's owner and the stove's owner may take it.
  slot->btime = now - slot->times - kPinDelaySeconds;
  // The new btime plus times plus kPinDelaySeconds is exactly now, which Pin's test accepts at
  // this very second. Only the start time changes; owner, user and card stay.
  store_.PutStove(*slot);
  return Keep(answers::Plain(0, "ok"));
}

}  // namespace tallowby::server
