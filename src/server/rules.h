// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's rules over the stored state. Each operation acts for one account and returns the
// answer to send plus whether its changes are to be kept: a refusal changes nothing, and the
// caller rolls the request's transaction back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/catalogue.h"
#include "server/market.h"
#include "server/store.h"

namespace tallowby::server {

// The largest number a game request may carry.
inline constexpr std::int64_t kMaxFormInt = 2147483647;

// The request's form values (query string and urlencoded body), decoded.
class Form {
 public:
  Form() = default;
  explicit Form(const std::map<std::string, std::string>& values) : values_(values.begin(), values.end()) {}
  // Parses "a=1&b=x%20y" and adds its values (a later value of a key replaces an earlier one).
  void AddEncoded(std::string_view encoded);
  void Set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }
  // The value as a decimal number from `min` to `max`: digits only, led by '-' only where `min` is
  // negative (no '+', blanks or other text); nothing when missing, malformed or out of range, so
  // that no value wraps or changes sign on its way to a narrower type. The default range is what
  // the game's numbers hold: the client keeps them in 32 bits.
  std::optional<std::int64_t> Int(std::string_view key, std::int64_t min = 0, std::int64_t max = kMaxFormInt) const;
  // As Int, but `fallback` when the key is missing; nothing when it is present but bad.
  std::optional<std::int64_t> IntOr(std::string_view key, std::int64_t fallback, std::int64_t min = 0,
                                    std::int64_t max = kMaxFormInt) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

struct Outcome {
  std::string body;  // UTF-8 answer
  bool commit = false;
};

// Own stove slots are 1..kOwnStoveSlots; friends refine in slot kFriendStoveSlot.
inline constexpr int kOwnStoveSlots = 4;
inline constexpr int kFriendStoveSlot = 5;
// A friend's finished card may be pinned by the stove's owner this long after it finished.
inline constexpr std::int64_t kPinDelaySeconds = 300;
// Stealing is open from kStealOpensHour:00 to kStealClosesHour:00 service time.
inline constexpr int kStealOpensHour = 8;
inline constexpr int kStealClosesHour = 22;
// The kinds a refine or steal may name as its target type (the client sends 1).
inline constexpr int kMinTargetType = 0;
inline constexpr int kMaxTargetType = 1;
// Box slot numbers a request may name; each box's own size bounds them further.
inline constexpr int kMaxBoxSlot = 100000;

inline constexpr std::int64_t kMinQq = 10000;
inline constexpr std::int64_t kMaxQq = 2147483647;  // the client holds QQ numbers in 32 bits

class GameRules {
 public:
  // `refineSeconds`, when given, is the time of every refine instead of its recipe's time.
  GameRules(Store& store, const Catalogue& catalogue, const MarketRotation& market, std::uint64_t seed,
            std::optional<int> refineSeconds = std::nullopt);

  // Accounts.
  static bool ValidQq(std::int64_t qq) { return qq >= kMinQq && qq <= kMaxQq; }
  // Registers `qq` with the starting profile; `d1` is the login digest, if known.
  Account Register(std::int64_t qq, std::optional<std::string> d1, std::int64_t now);

  // Game endpoints; `qq` is the session's account.
  Outcome Profile(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome StoveShow(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome Refine(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome Steal(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome Collect(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome Pin(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome StealCollect(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome MarketRead(std::int64_t now);
  Outcome Exchange(std::int64_t qq, const Form& form, std::int64_t now);
  Outcome Buy(std::int64_t qq, const Form& form);
  Outcome Sell(std::int64_t qq, const Form& form);
  Outcome StorageExchange(std::int64_t qq, const Form& form);
  Outcome Draw(std::int64_t qq, const Form& form, std::int64_t now);

  // Test control.
  Outcome GiveCard(const Form& form);
  Outcome SetMoney(const Form& form);
  Outcome SetDraws(const Form& form);
  Outcome SetExchangeRestriction(const Form& form);
  Outcome FinishStove(const Form& form, std::int64_t now);

 private:
  struct Sources {
    Box box[3]{};
    int slot[3]{};
  };
  std::string CheckRecipe(std::int64_t qq, const Form& form, const CatalogueCard** target, Sources* sources);
  void ConsumeSources(std::int64_t qq, const Sources& sources);
  std::optional<int> FirstEmptySlot(std::int64_t qq, Box box, int slots);
  Outcome TakeFromStove(std::int64_t qq, const StoveSlot& slot, std::string_view fullMessage,
                        std::string_view doneMessage);
  int DrawCardId();
  // How long refining `target` takes, in an own stove or a friend's.
  int RefineSeconds(const CatalogueCard& target) const;

  Store& store_;
  const Catalogue& catalogue_;
  const MarketRotation& market_;
  SplitMix64 random_;
  std::optional<int> refineSeconds_;
};

}  // namespace tallowby::server
