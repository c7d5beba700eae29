// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/answers.h"

#include <algorithm>
#include <cstdio>

#include "text/encoding.h"

namespace tallowby::server::answers {
namespace {

// Builds the server's answers as UTF-8 text: markup for actions, profile and stoves, JSON for the
// market. Most action answers go through PadToLength, which fills up to a given length, or
// PadAvoiding, which steers clear of the lengths in kSpecialLengths. Profile, Stove and Market
// instead rely on a fixed order of attributes, tag lengths or lines, because the client finds
// values by position. Changing a literal here can therefore move what the client reads.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool IsSpecial(std::size_t length) {
  return std::find(std::begin(kSpecialLengths), std::end(kSpecialLengths), length) != std::end(kSpecialLengths);
}

std::string Num(std::int64_t value) { return std::to_string(value); }

std::string Attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

// A literal 0 lands here too, since an integer conversion is preferred to building a string_view.
std::string Attr(std::string_view name, std::int64_t value) { return Attr(name, Num(value)); }

// Ends inside the open quote of `message`, so the tail passed with it has to begin with the
// closing quote.
std::string ActionHead(int code) { return "<QQHOME code=\"" + Num(code) + "\" message=\""; }

}  // namespace

std::size_t MeasuredLength(std::string_view utf8, Measure measure) {
  // The two measures differ for Chinese text: a common character takes three bytes in UTF-8 but
  // two in GB18030.
  return measure == Measure::kRaw ? utf8.size() : text::Utf8ToGb18030(utf8).size();
}

std::string PadToLength(std::string_view head, std::string_view message, std::string_view tail,
                        std::size_t length, Measure measure) {
  std::string unpadded = std::string(head) + std::string(message) + std::string(tail);
  const std::size_t have = MeasuredLength(unpadded, measure);
  // Text that is already long enough goes out whole; nothing is cut, so the result can exceed
  // `length`.
  if (have >= length) return unpadded;
  // A blank is one byte in both encodings, so the missing bytes equal the blanks needed: 90
  // measured against 100 gives ten. They go after the message, before the tail.
  return std::string(head) + std::string(message) + std::string(length - have, ' ') + std::string(tail);
}

// Adds one blank at a time until the answer has at least `minLength` raw bytes and neither its raw
// nor its GB18030 length is special. Each blank raises both lengths by one, so the search gets
// past the finite list of special lengths. If 100 were special and 101 not, a 100-byte answer
// would gain one blank.
std::string PadAvoiding(std::string_view head, std::string_view message, std::string_view tail,
                        std::size_t minLength) {
  std::string padding;
  for (;;) {
    std::string answer = std::string(head) + std::string(message) + padding + std::string(tail);
    const std::size_t raw = answer.size();
    const std::size_t gb = MeasuredLength(answer, Measure::kGb18030);
    if (raw >= minLength && !IsSpecial(raw) && !IsSpecial(gb)) return answer;
    padding.push_back(' ');
  }
}

std::string Plain(int code, std::string_view message, std::string_view children) {
  // Without children the root closes itself. In both forms the padding stays inside the message,
  // so the children are not altered.
  if (children.empty()) return PadAvoiding(ActionHead(code), message, "\"/>");
  return PadAvoiding(ActionHead(code), message, "\">" + std::string(children) + "</QQHOME>");
}

std::string BoxFull(std::string_view message) {
  return PadToLength(ActionHead(-1013), message, "\"/>", kBoxFull, Measure::kGb18030);
}

std::string StealBusy() {
  return PadToLength(ActionHead(-1106), "魔法学院规定同时只能偷一个炉子，您已经在好友的炼卡炉里炼卡了，等炼完再偷别的吧",
                     "\"/>", kStealBusy, Measure::kGb18030);
}

std::string StealClosed() {
  return PadToLength(ActionHead(-1107), "魔法学院允许的偷炉时间是每天早8点到晚22点，现在不能偷炉", "\"/>",
                     kStealClosed, Measure::kGb18030);
}

std::string MarketDone(std::string_view message) {
  return PadToLength(ActionHead(0), message, "\"/>", kMarketDone, Measure::kGb18030);
}

std::string NotInMarket() {
  return PadToLength(ActionHead(-1201), "这张卡片不在当前市场中", "\"/>", kNotInMarket, Measure::kGb18030);
}

std::string StorageRefused(std::string_view message) {
  // Measured in raw UTF-8 bytes, unlike the other answers built with PadToLength, so the GB18030
  // length still varies with the message.
  return PadToLength(ActionHead(-1301), message, "\"/>", kStorageRefused, Measure::kRaw);
}

std::string StorageDone(Box from, int src, int dest, int cardId) {
  const std::string children = "<card" + Attr("id", cardId) + Attr("src", src) + Attr("dest", dest) +
                               Attr("from", static_cast<int>(from)) + "/>";
  return Plain(0, "移动成功", children);
}

std::string DrawDone(int cardId, int slot, int randchance) {
  return "<QQHOME code=\"0\"" + Attr("randchance", randchance) + "><card id=\"" + Num(cardId) + "\" slot=\"" +
         Num(slot) + "\"/></QQHOME>";
}

std::string DrawRefused(std::string_view message) {
  return PadAvoiding(ActionHead(-1401), message, "\"/>", kDrawFailedMin);
}

std::string SellDone(std::int64_t money, int earned, int cardId) {
  // The message is empty and the head ends after a complete attribute, so any blanks fall between
  // the last attribute and `/>`, outside every value.
  return PadAvoiding("<QQHOME code=\"0\"" + Attr("money", money) + Attr("earn", earned) + Attr("id", cardId), "",
                     "/>");
}

std::string SellRefused(std::string_view message) { return Plain(-1501, message); }

std::string NoSession() {
  return PadAvoiding("<error code=\"-1000\" message=\"", "没有登录或登录已失效，请重新登录", "\"/>", kDrawFailedMin);
}

std::string EncodeNick(std::string_view utf8) {
  std::string out;
  // Works on UTF-16 units because each reference below stands for one unit.
  const std::u16string units = text::Utf8ToUtf16(utf8);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    // Only ASCII digits and letters pass as they are; blanks, quotes and other punctuation become
    // references as well.
    const bool plain =
        (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    if (plain) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    // A reference holds four hex digits: a character outside the BMP (a surrogate pair) is "?".
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] <= 0xDFFF;
    if (pair) {
      unit = u'?';
      // Skips the second half of the pair, so one character yields a single question mark, written
      // as `&#x003F;`.
      ++i;
    }
    char ref[16];
    // A unit is at most FFFF, so the reference takes eight characters and its terminator fits the
    // buffer. U+4E2D becomes `&#x4E2D;`.
    std::snprintf(ref, sizeof ref, "&#x%04X;", static_cast<unsigned>(unit));
    out += ref;
  }
  return out;
}

namespace {

std::string CardLine(int slot, int cardId, const Catalogue& catalogue) {
  // Null for an empty slot and for an id the catalogue does not know; the line is still written,
  // with price 0.
  const CatalogueCard* card = cardId > 0 ? catalogue.Card(cardId) : nullptr;
  return "<card" + Attr("slot", slot) + Attr("status", 0) + Attr("statustime", 0) + Attr("locktime", 0) +
         Attr("id", cardId) + Attr("cardpri", card ? card->price : 0) + Attr("type", 0) + "></card>\r\n";
}

std::string CardGroup(int location, const std::map<int, int>& cards, int slots, const Catalogue& catalogue,
                      const std::string& restriction = {}) {
  std::string tag = "<cardGroup" + Attr("location", location) + Attr("cur", static_cast<int>(cards.size())) +
                    Attr("max", slots);
  if (location == kExchangeBox) {
    // The client skips at least 55 bytes of this tag and reads the exchange restriction up to
    // the tag's end, so exch comes last and any padding before it.
    const std::string exch = Attr("exch", restriction);
    while (tag.size() + exch.size() + 1 < 57) tag += ' ';
    // Appended after the padding loop, which has already counted its length.
    tag += exch;
  } else {
    // The client skips the SafeBox tag by a fixed 44 bytes (42 for the tag, 2 for CR LF).
    while (tag.size() + 1 < 42) tag += ' ';
  }
  // The `>` added here is the `+ 1` in both loops. With one-digit values the tag starts at 39
  // bytes: the safe box gets two blanks and ends at 42. An exchange tag with an empty restriction
  // adds 8 bytes for `exch` and gets nine blanks, ending at 57.
  std::string out = tag + ">\r\n";
  // Each slot gets a line, with id 0 when the map has no entry for it. Entries keyed outside 0 to
  // `slots` - 1 are not written.
  for (int slot = 0; slot < slots; ++slot) {
    const auto it = cards.find(slot);
    out += CardLine(slot, it == cards.end() ? 0 : it->second, catalogue);
  }
  out += "</cardGroup>\r\n";
  return out;
}

}  // namespace

std::string Profile(const ProfileView& view, const Catalogue& catalogue) {
  // `view.account` must not be null.
  const Account& a = *view.account;
  std::string out = std::string(kXmlDeclaration) + "\r\n";
  // Every attribute the client reads is followed by a blank; the order is the service's own.
  out += "<QQHOME" + Attr("code", 0) + Attr("nick", EncodeNick(a.nick)) + Attr("lv", a.lv) + Attr("uin", a.qq) +
         Attr("sex", a.sex) + Attr("money", a.money) + Attr("exp", a.exp) + Attr("regti", a.regti) +
         Attr("lastloginti", a.lastloginti) + Attr("slotnu", a.slotnu) + Attr("coffernu", a.coffernu) +
         Attr("randchance", a.randchance) + Attr("lastrandti", a.lastrandti) + Attr("missionid", 0) +
         Attr("missionstep", 0) + Attr("missionflag", 0) + Attr("lastgetmoneyti", 0) + Attr("mood", 0) +
         Attr("curtime", view.now) + Attr("giftlv", 0) + Attr("randinterval", 0) + ">\r\n";
  out += CardGroup(kExchangeBox, view.exchangeBox, a.slotnu, catalogue, view.exch);
  out += CardGroup(kSafeBox, view.safeBox, a.coffernu, catalogue);
  out += "</QQHOME>";
  return out;
}

namespace {

// The kind decides the element name and whether and where `opuin` appears. The slot number fills
// both `slotid` and `stoveid`.
std::string StoveLineText(const StoveLine& line) {
  // Each element sits on one line; `slotid` comes first and `id` has a blank before it.
  const std::string common = Attr("slotid", line.slot) + Attr("stoveid", line.slot) + Attr("btime", line.btime) +
                             Attr("times", line.times) + Attr("id", line.cardId) + Attr("type", line.type);
  switch (line.kind) {
    case StoveLineKind::kOwn:
      return "<card" + common + Attr("flag", 0) + "></card>";
    case StoveLineKind::kFriendInMine:
      return "<stole" + common + Attr("opuin", line.opuin) + Attr("flag", 0) + "></stole>";
    case StoveLineKind::kMineInFriend:
      // Here the friend's number is the element's last attribute.
      return "<steal" + common + Attr("flag", 0) + Attr("opuin", line.opuin) + "></steal>";
  }
  // Reached only by a kind the switch does not list; Stove then writes an empty line for it.
  return {};
}

}  // namespace

std::string Stove(std::int64_t qq, const std::vector<StoveLine>& lines, std::int64_t now) {
  // The client examines lines 4 to n-2 only: three head lines and two closing lines frame them.
  std::string out = std::string(kXmlDeclaration) + "\n";
  out += "<QQHOME" + Attr("code", 0) + Attr("uin", qq) + Attr("currtime", now) + ">\n";
  out += "<stoves" + Attr("count", static_cast<int>(lines.size())) + ">\n";
  for (const StoveLine& line : lines) out += StoveLineText(line) + "\n";
  out += "</stoves>\n</QQHOME>";
  return out;
}

namespace {

std::string MarketRecord(int cardId, const Catalogue& catalogue) {
  const CatalogueCard* card = catalogue.Card(cardId);
  // An id missing from the catalogue keeps its record, with theme and price 0.
  return "{\"id\":" + Num(cardId) + ",\"theme\":" + Num(card ? card->themeId : 0) +
         ",\"price\":" + Num(card ? card->price : 0) + "}";
}

std::string MarketList(const std::vector<int>& ids, const Catalogue& catalogue) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The comma goes only between records, so an empty list yields `[]` in Market.
    if (i > 0) out += ",";
    out += MarketRecord(ids[i], catalogue);
  }
  return out;
}

}  // namespace

// The first inner array of `data` is the current market, the second the next one. Two empty lists
// with 120 seconds left give `{"code":0,"data":[[],[]],"time":120,"period":300}`.
std::string Market(const std::vector<int>& current, const std::vector<int>& next, std::int64_t secondsLeft,
                   const Catalogue& catalogue) {
  // "time" is followed by another member: the client reads it up to the next comma.
  return "{\"code\":0,\"data\":[[" + MarketList(current, catalogue) + "],[" + MarketList(next, catalogue) +
         "]],\"time\":" + Num(secondsLeft) + ",\"period\":300}";
}

}  // namespace tallowby::server::answers
