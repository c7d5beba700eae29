// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/snapshot_json.h"

#include <algorithm>
#include <array>
#include <optional>

#include "gamedata/card_catalogue.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::gamedata {
namespace {

// The cast matters where char is signed: a byte such as 0xB0 would be negative there and pass as
// below 0x80. An empty text counts as ASCII.
bool Ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A GB18030 text as a JSON string. ASCII is the same in both, so it skips the conversion.
void AppendText(std::string& out, std::string_view gb) {
  if (Ascii(gb)) {
    AppendJsonString(out, gb);
  } else {
    // Converted before it is escaped, not after: the second byte of a GB18030 character can be
    // 0x5C, the backslash, and escaping it would tear the character apart.
    AppendJsonString(out, text::Gb18030ToUtf8(gb));
  }
}

// The writer of one object: `"name":` with the commas between members.
class Writer {
 public:
  // Keeps a reference to the caller's string, which must outlive the writer.
  explicit Writer(std::string& out) : out_(out) {}

  // What follows an opening bracket is the first of its level and gets no comma.
  void Open(char bracket) {
    out_ += bracket;
    first_ = true;
  }
  // The closed object or array is itself a value of the level around it, so the next member there
  // needs a comma. One flag is therefore enough for any depth, without a stack.
  void Close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  // Begins a member of an object.
  Writer& Key(std::string_view name) {
    Separate();
    out_ += '"';
    // Written without escaping, so a name must be plain ASCII without quotes or backslashes.
    out_ += name;
    out_ += "\":";
    first_ = true;  // the value follows without a comma
    return *this;
  }
  // Begins an element of an array.
  void Element() { Separate(); }

  // Like the other value methods, resets the flag that Key set once the value is written. Without
  // this the next member would follow without a comma.
  void Int(std::string_view name, std::int64_t value) {
    Key(name);
    out_ += std::to_string(value);
    first_ = false;
  }
  // Kept apart from Int so that values above the signed 64-bit maximum are not written as negative
  // numbers.
  void UInt(std::string_view name, std::uint64_t value) {
    Key(name);
    out_ += std::to_string(value);
    first_ = false;
  }
  void Bool(std::string_view name, bool value) {
    Key(name);
    out_ += value ? "true" : "false";
    first_ = false;
  }
  void Text(std::string_view name, std::string_view gb) {
    Key(name);
    AppendText(out_, gb);
    first_ = false;
  }
  // For fixed ASCII words, which need no conversion from GB18030. Text from the game or the player
  // goes through Text.
  void Word(std::string_view name, std::string_view ascii) {
    Key(name);
    AppendJsonString(out_, ascii);
    first_ = false;
  }
  // A missing value is written as null and its member stays, so a reader can tell it from 0.
  void OptionalInt(std::string_view name, const std::optional<std::int64_t>& value) {
    Key(name);
    out_ += value ? std::to_string(*value) : "null";
    first_ = false;
  }

 private:
  // For {"a":1,"b":2} the flag is true after the brace, so "a" gets no comma. Its value sets the
  // flag to false, and "b" is then preceded by one.
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
};

std::string_view LoginWord(LoginState login) {
  switch (login) {
    case LoginState::kNone:
      return "none";
    case LoginState::kLoggedIn:
      return "loggedIn";
    case LoginState::kExpired:
      return "expired";
  }
  // Reached only by a value outside the enum. The word functions here then fall back to the word
  // of their first case, so the JSON still holds a valid word.
  return "none";
}

std::string_view FullWord(BoxFull full) {
  switch (full) {
    case BoxFull::kUnknown:
      return "unknown";
    case BoxFull::kNo:
      return "no";
    case BoxFull::kYes:
      return "yes";
  }
  return "unknown";
}

std::string_view KindWord(StoveRowKind kind) {
  switch (kind) {
    case StoveRowKind::kOwn:
      return "own";
    case StoveRowKind::kFriendInOwnStove:
      return "friendInOwnStove";
    case StoveRowKind::kOwnInFriendStove:
      return "ownInFriendStove";
  }
  return "own";
}

// Walks the snapshot part by part. Each part method writes its own key and closes each bracket it
// opens, so parts can be added or reordered in Write without touching the others.
class SnapshotWriter {
 public:
  SnapshotWriter(std::string& out, const CardCatalogue& catalogue) : w_(out), catalogue_(catalogue) {}

  // The parts other than the goal are dereferenced without a check, so the snapshot must have them
  // set. `logAfter` affects only the log lines.
  void Write(const AccountSnapshot& s, std::uint64_t logAfter) {
    w_.Open('{');
    w_.UInt("version", s.version);
    Account(*s.account);
    Profile(*s.profile);
    Boxes(*s.boxes);
    Stoves(*s.stoves);
    Market(*s.market);
    Settings(*s.settings);
    Log(*s.log, s.lastLogSequence, logAfter);
    Notices(*s.notices);
    // A snapshot put together by hand (a test's, a benchmark's) may leave the newest part out.
    Goal(s.goal ? *s.goal : goal::GoalProgress{});
    w_.Close('}');
  }

 private:
  // cardId, cardName, themeId, themeName: the card as the catalogue names it. `themeId` is the
  // theme the state recorded, or the catalogue's when it recorded none.
  void Card(std::int64_t cardId, std::optional<std::int64_t> themeId = std::nullopt) {
    const CardInfo& card = catalogue_.Card(cardId);
    // Tests whether a theme was recorded, not its value: a recorded 0 is kept and does not fall
    // back to the catalogue. The theme name below follows the same choice, so id and name belong
    // together.
    const std::int64_t theme = themeId ? *themeId : text::ToInt64(card.themeId);
    // No bracket is opened here: the members go into the object the caller has open, next to the
    // caller's own, such as the slot or the status.
    w_.Int("cardId", cardId);
    w_.Text("cardName", card.name);
    w_.Int("themeId", theme);
    w_.Text("themeName", catalogue_.Theme(theme).name);
  }

  // An empty list gives an empty array, not a missing member.
  void Cards(std::string_view name, const std::vector<std::int64_t>& ids) {
    w_.Key(name).Open('[');
    for (const std::int64_t id : ids) {
      w_.Element();
      w_.Open('{');
      Card(id);
      w_.Close('}');
    }
    w_.Close(']');
  }

  void Account(const SnapshotAccount& account) {
    w_.Key("account").Open('{');
    w_.Text("qq", account.qq);
    w_.Word("login", LoginWord(account.login));
    w_.Close('}');
  }

  void Profile(const SnapshotProfile& p) {
    w_.Key("profile").Open('{');
    w_.Text("name", p.profile.nick);
    w_.Text("sex", p.profile.sex);
    w_.Int("level", p.profile.lv);
    w_.Int("experience", p.profile.exp);
    w_.Int("coins", p.profile.money);
    w_.Int("drawsLeft", p.profile.randchance);
    w_.Key("exchangeBox").Open('{');
    w_.Int("size", p.profile.slotnu);
    w_.Int("used", p.exchangeBoxCount);
    w_.Word("full", FullWord(p.exchangeBoxFull));
    w_.Close('}');
    w_.Key("safeBox").Open('{');
    w_.Int("size", p.profile.coffernu);
    w_.Int("used", p.safeBoxCount);
    w_.Close('}');
    w_.Close('}');
  }

  void Slots(std::string_view name, const std::vector<BoxSlot>& slots) {
    w_.Key(name).Open('[');
    for (const BoxSlot& slot : slots) {
      w_.Element();
      w_.Open('{');
      w_.Int("slot", slot.slot);
      w_.Bool("empty", slot.Empty());
      // Written for an empty slot as well, so that all slots have the same members. A reader must
      // go by "empty" before it uses the card.
      Card(slot.cardId, slot.themeId);
      w_.Int("status", slot.status);
      w_.Int("lockTime", slot.lockTime);
      w_.Close('}');
    }
    w_.Close(']');
  }

  void Boxes(const BoxesState& boxes) {
    w_.Key("boxes").Open('{');
    w_.Bool("read", boxes.read);
    Slots("exchange", boxes.exchange);
    Slots("safe", boxes.safe);
    w_.Close('}');
  }

  void Stoves(const StovesState& stoves) {
    w_.Key("stoves").Open('{');
    w_.OptionalInt("serverTime", stoves.serverTime);
    w_.Key("rows").Open('[');
    for (const StoveRow& row : stoves.rows) {
      w_.Element();
      w_.Open('{');
      w_.Int("line", row.line);
      w_.Int("slot", row.slot);
      w_.Bool("empty", row.Empty());
      w_.Word("kind", KindWord(row.kind));
      w_.Text("friend", row.opuin);
      Card(row.cardId, row.themeId);
      w_.Int("startTime", row.startTime);
      w_.Int("refineSeconds", row.refineSeconds);
      // Becomes null when the row has no countdown value, which differs from 0 seconds left.
      w_.OptionalInt("secondsLeft", row.secondsLeft);
      w_.Bool("ready", row.ready);
      w_.Bool("collectRefused", row.collectRefused);
      w_.Text("type", row.type);
      w_.Close('}');
    }
    w_.Close(']');
    w_.Close('}');
  }

  void Market(const MarketOffer& market) {
    w_.Key("market").Open('{');
    w_.Bool("read", market.read);
    w_.Int("secondsToChange", market.secondsToChange);
    Cards("current", market.current);
    Cards("next", market.next);
    w_.Close('}');
  }

  void Settings(const SnapshotSettings& s) {
    w_.Key("settings").Open('{');
    w_.Bool("present", s.present);
    w_.Key("orders").Open('{');
    Cards("refine", s.refineOrder);
    Cards("steal", s.stealOrder);
    w_.Close('}');
    w_.Key("switches").Open('{');
    w_.Bool("autoCollect", s.autoCollect);
    w_.Bool("autoSteal", s.autoSteal);
    w_.Bool("autoRefine", s.autoRefine);
    w_.Bool("autoBuy", s.autoBuy);
    w_.Bool("autoDraw", s.autoDraw);
    w_.Bool("useStealFriend", s.useStealFriend);
    w_.Bool("useExchangeAccount", s.useExchangeAccount);
    w_.Text("stealFriend", s.stealFriend);
    w_.Close('}');
    w_.Close('}');
  }

  void Log(const RecentLines& lines, std::uint64_t lastSequence, std::uint64_t after) {
    w_.Key("log").Open('{');
    // Written even when no line is new, so a reader can pass it as `logAfter` next time and get
    // only what came later.
    w_.UInt("lastSequence", lastSequence);
    w_.Key("lines").Open('[');
    for (const LoggedLine& line : lines) {
      if (line.sequence <= after) continue;
      w_.Element();
      w_.Open('{');
      w_.UInt("sequence", line.sequence);
      w_.Text("text", line.text);
      w_.Close('}');
    }
    w_.Close(']');
    w_.Close('}');
  }

  void Goal(const goal::GoalProgress& g) {
    w_.Key("goal").Open('{');
    w_.Int("themeId", g.themeId);
    w_.Text("themeName", g.themeName);
    w_.Word("state", goal::StateKey(g.state));
    w_.Int("held", g.held);
    w_.Int("needed", g.needed);
    w_.Int("coinsToSpend", g.coinsToSpend);
    w_.Int("secondsLeft", g.secondsLeft);
    w_.Text("reason", g.reason);
    w_.Int("reasonCardId", g.reasonCard);
    // Card id 0 means that the reason concerns no card, so the catalogue is not asked and the name
    // is empty.
    w_.Text("reasonCardName", g.reasonCard != 0 ? catalogue_.Card(g.reasonCard).name : std::string());
    w_.Close('}');
  }

  void Notices(const SnapshotNotices& notices) {
    w_.Key("notices").Open('[');
    for (const SnapshotNotice& notice : notices) {
      w_.Element();
      w_.Open('{');
      // Before :: only types and namespaces are looked up, so this names the Notices class
      // although this method has the same name.
      w_.Word("cause", Notices::Key(notice.cause));
      w_.Text("title", notice.title);
      w_.Text("text", notice.text);
      w_.Close('}');
    }
    w_.Close(']');
  }

  // Held by value, but it writes through its reference into the string given to the constructor.
  Writer w_;
  const CardCatalogue& catalogue_;
};

}  // namespace


// Adds the quotes itself. Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8
// characters whole, so the input must already be UTF-8.
void AppendJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string SnapshotJson(const AccountSnapshot& snapshot, const CardCatalogue& catalogue, std::uint64_t logAfter) {
  std::string out;
  // Spares the repeated growing of the string. It is no limit: a longer snapshot still fits.
  out.reserve(16384);
  SnapshotWriter(out, catalogue).Write(snapshot, logAfter);
  return out;
}

}  // namespace tallowby::gamedata
