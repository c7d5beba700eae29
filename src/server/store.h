// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service's state in SQLite: accounts, card boxes, stove slots and login sessions.
//
// Not thread-safe: the server serialises every request under one mutex and runs it in one
// transaction (Store::Transaction), so a refused or failed request leaves nothing half-done.
// A failing SQLite call throws StoreError, which rolls the open transaction back.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tallowby::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum Box : int { kExchangeBox = 0, kSafeBox = 1 };

struct Account {
  std::int64_t qq = 0;
  std::optional<std::string> d1;  // triple-MD5 login digest; none: no password bound yet
  std::string nick;               // UTF-8
  int lv = 1;
  int sex = 1;
  std::int64_t money = 0;
  std::int64_t exp = 0;
  std::int64_t regti = 0;
  std::int64_t lastloginti = 0;
  int slotnu = 10;
  int coffernu = 20;
  int randchance = 0;
  std::int64_t lastrandti = 0;
};

// One slot of a stove. `owner` owns the stove, `user` the card refining in it; they differ
// when a friend refines in the owner's stove slot.
struct StoveSlot {
  std::int64_t owner = 0;
  int slot = 0;
  std::int64_t user = 0;
  int cardId = 0;
  std::int64_t btime = 0;
  int times = 0;
  int type = 1;
};

struct SessionRecord {
  std::int64_t qq = 0;
  std::int64_t created = 0;
};

class Store {
 public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool Open(const std::string& path, std::string* error);

  class Transaction {
   public:
    explicit Transaction(Store& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    Store& store_;
    bool done_ = false;
  };

  std::optional<Account> GetAccount(std::int64_t qq);
  void InsertAccount(const Account& account);
  void UpdateAccount(const Account& account);

  // slot -> card id of the occupied slots of one box.
  std::map<int, int> BoxCards(std::int64_t qq, Box box);
  std::optional<int> CardAt(std::int64_t qq, Box box, int slot);

  // The themes an account restricts the exchanges of its ExchangeBox to: four theme ids joined by
  // ",", 0 for an empty place.
  static constexpr char kNoExchangeRestriction[] = "0,0,0,0";
  std::string ExchangeRestriction(std::int64_t qq);
  void SetExchangeRestriction(std::int64_t qq, std::string_view exch);
  void PutCard(std::int64_t qq, Box box, int slot, int cardId);
  void RemoveCard(std::int64_t qq, Box box, int slot);

  std::vector<StoveSlot> StoveOf(std::int64_t owner);
  std::optional<StoveSlot> StoveAt(std::int64_t owner, int slot);
  // The slots of other owners' stoves in which `user`'s cards refine.
  std::vector<StoveSlot> StealsBy(std::int64_t user);
  void PutStove(const StoveSlot& slot);
  void RemoveStove(std::int64_t owner, int slot);

  void AddSession(const std::string& keyHash, std::int64_t qq, std::int64_t created);
  std::optional<SessionRecord> Session(const std::string& keyHash);
  void RemoveSessionsBefore(std::int64_t created);
  // Ends every session of the account (its next request finds its login gone).
  void RemoveSessionsOf(std::int64_t qq);

 private:
  class Statement;
  Statement& Prepare(const char* sql);
  void Exec(const char* sql);

  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
};

}  // namespace tallowby::server
