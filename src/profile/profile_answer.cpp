// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile/profile_answer.h"

#include "text/text.h"

namespace tallowby::gamedata {
namespace {

// Reads a profile answer straight from its raw text by searching for markers and attributes,
// without building a document tree. ReadProfileAnswer looks for the root, then takes the profile
// values from the whole answer and the cards from one group per box; ReadBoxIndexAnswer goes to
// the boxes directly. Both get their cards from ReadBoxGroup, which walks the view that GroupView
// cuts out.
constexpr char kProfileRoot[] = "<QQHOME";

// Distances from the first character of the opening tag to the text taken; the tag's end is not
// searched for, so they depend on its length.
constexpr int kExchangeGroupOffset = 55;
constexpr int kSafeGroupOffset = 44;

// The group as a view into the answer: a profile answer may be a megabyte, and a copy of it
// would hold the window still while its pages are first touched.
std::string_view GroupView(std::string_view answer, Box box) {
  const bool exchange = box == Box::Exchange;
  const int g = text::Find(answer, exchange ? "<cardGroup location=\"0\"" : "<cardGroup location=\"1\"");
  if (g == text::kNotFound) return {};
  // Searching from `g` keeps the closing tag of an earlier group from being taken.
  const int c = text::Find(answer, "</cardGroup>", g);
  if (c == text::kNotFound) return {};
  // 1-based positions; nothing when the closing tag comes before the offset.
  const int from = g + (exchange ? kExchangeGroupOffset : kSafeGroupOffset);
  if (c <= from) return {};
  // With g = 101 and c = 200 for the exchange box, `from` is 156: the view starts at index 155 and
  // its 44 characters end just before the closing tag.
  return answer.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(c - from));
}

}  // namespace

std::string BoxGroupText(std::string_view answer, Box box) { return std::string(GroupView(answer, box)); }

UserProfile ReadProfileValues(std::string_view answer) {
  UserProfile p;
  p.nick = DecodeHexEntities(AttributeValue(answer, "nick"));
  p.lv = text::ToInt64(AttributeValue(answer, "lv"));
  p.sex = AttributeValue(answer, "sex");
  p.money = text::ToInt64(AttributeValue(answer, "money"));
  p.exp = text::ToInt64(AttributeValue(answer, "exp"));
  p.slotnu = text::ToInt64(AttributeValue(answer, "slotnu"));
  p.coffernu = text::ToInt64(AttributeValue(answer, "coffernu"));
  p.randchance = text::ToInt64(AttributeValue(answer, "randchance"));
  return p;
}

// A missing group gives an empty list, just like a group without cards, so callers must judge the
// answer by other means.
std::vector<BoxCard> ReadBoxGroup(std::string_view answer, Box box, std::string_view elementMarker) {
  const std::string_view group = GroupView(answer, box);
  std::vector<BoxCard> cards;
  int q = text::FindNoCase(group, elementMarker);
  while (q != text::kNotFound) {
    // One past the marker's start, so the next search cannot find the same element again and loop
    // forever.
    const int s = q + 1;
    cards.push_back({text::ToInt64(AttributeValue(group, "slot", s, true)),
                     text::ToInt64(AttributeValue(group, "id", s, true)),
                     text::ToInt64(AttributeValue(group, "status", s, true)),
                     text::ToInt64(AttributeValue(group, "locktime", s, true))});
    q = text::FindNoCase(group, elementMarker, s);
  }
  return cards;
}

ProfileAnswer ReadProfileAnswer(std::string_view answer) {
  ProfileAnswer read;
  read.hasRoot = text::Find(answer, kProfileRoot) != text::kNotFound;
  // Without the root the profile and both boxes keep their defaults; test hasRoot before using
  // them.
  if (!read.hasRoot) return read;
  read.profile = ReadProfileValues(answer);
  read.exchangeBox = ReadBoxGroup(answer, Box::Exchange);
  read.safeBox = ReadBoxGroup(answer, Box::Safe);
  return read;
}

// The root is not checked here: RefreshBoxIndex tests the answer before it calls this.
BoxIndexAnswer ReadBoxIndexAnswer(std::string_view answer) {
  return {ReadBoxGroup(answer, Box::Exchange, "<card slot"), ReadBoxGroup(answer, Box::Safe, "<card slot")};
}

}  // namespace tallowby::gamedata
