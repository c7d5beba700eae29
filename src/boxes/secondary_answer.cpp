// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/secondary_answer.h"

#include "gamedata/card_catalogue.h"
#include "profile/profile_answer.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::boxes {
namespace {

// Picks the exchange restriction and the cards out of a profile answer by searching for markers
// rather than parsing the markup. ReadSecondaryAnswer keeps the restriction as raw text, and
// ExchangeRestrictionText later turns it into display text with the catalogue's theme names.
// Missing markers give empty text or 0 instead of an error.
constexpr char kExchAttribute[] = "exch";
constexpr int kExchValueOffset = 6;  // past `exch="`
constexpr char kExchValueEnd[] = "\">";
constexpr char kCardElement[] = "<card";
constexpr int kRestrictionPlaces = 4;
constexpr std::size_t kShortThemeNameBytes = 4;  // two Chinese characters

std::string ExchValue(std::string_view answer) {
  const int start = text::Find(answer, kExchAttribute);
  if (start == text::kNotFound) return {};
  // The end marker is a quote followed directly by ">", so the attribute has to be the last in its
  // element. From exch="12,0,0,0"> the text 12,0,0,0 is taken.
  const int end = text::Find(answer, kExchValueEnd, start);
  if (end == text::kNotFound) return {};
  return text::Between(answer, start + kExchValueOffset, end);
}

// The value after `name` (which ends in "="), searched without regard to case from 1-based
// `start`: from the byte after the opening quote up to the next `" `.
std::int64_t CardAttribute(std::string_view group, std::string_view name, int start) {
  const int at = text::FindNoCase(group, name, start);
  if (at == text::kNotFound) return 0;
  const int end = text::Find(group, "\" ", at);
  if (end == text::kNotFound) return 0;
  // The extra 1 skips the opening quote: for slot="3" found at 1, the value starts at 1 + 5 + 1 =
  // 7.
  return text::ToInt64(text::Between(group, at + static_cast<int>(name.size()) + 1, end));
}

std::string ShortThemeName(std::string_view themeIdText, const gamedata::CardCatalogue& catalogue) {
  const std::int64_t themeId = text::ToInt64(themeIdText);
  // Returns before the catalogue is asked, since 0 stands for an empty place.
  if (themeId == 0) return {};
  return text::CharacterPrefix(catalogue.Theme(themeId).name, kShortThemeNameBytes);
}

}  // namespace

SecondaryAnswer ReadSecondaryAnswer(std::string_view answer) {
  SecondaryAnswer read;
  read.exch = ExchValue(answer);
  // Narrowing the text to the ExchangeBox group keeps the cards of other groups out of the result.
  const std::string group = gamedata::BoxGroupText(answer, gamedata::Box::Exchange);
  int at = text::FindNoCase(group, kCardElement);
  while (at != text::kNotFound) {
    // One past the element's start, so the next search cannot find the same element again and the
    // loop always advances.
    const int start = at + 1;
    read.cards.push_back({CardAttribute(group, "slot=", start), CardAttribute(group, "id=", start),
                          CardAttribute(group, "locktime=", start)});
    at = text::FindNoCase(group, kCardElement, start);
  }
  return read;
}

std::string ExchangeRestrictionText(std::string_view exch, const gamedata::CardCatalogue& catalogue) {
  std::vector<std::string> places = text::Split(exch, ",");
  // Padding makes the four fixed indexes below valid: "12,7" becomes 12, 7, 0, 0. Places after the
  // fourth are ignored.
  if (places.size() < kRestrictionPlaces) places.resize(kRestrictionPlaces, "0");
  bool unrestricted = true;
  for (int place = 0; place < kRestrictionPlaces; ++place) unrestricted = unrestricted && places[place] == "0";
  if (unrestricted) return text::Gb("无限制");
  std::string restriction = ShortThemeName(places[0], catalogue);
  // "12,7,0,0" gives both short names joined by a comma, "12,0,0,0" only the first.
  if (text::ToInt64(places[1]) != 0) restriction += "," + ShortThemeName(places[1], catalogue);
  return restriction;
}

}  // namespace tallowby::boxes
