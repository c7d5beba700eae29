// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/orders.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kOrderSeparator = "|";

// The linear search keeps the names in the order they were first met, which a set would lose; the
// log line lists them in that order.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Every named card by name, the lowest id winning where two cards share a name.
std::unordered_map<std::string_view, int> CardIdsByName(const gamedata::CardCatalogue& catalogue) {
  // The keys are views of the name strings, not copies, so the map may be used only while those
  // strings stay alive and unchanged. NamesToOrder keeps it as a local for one call.
  std::unordered_map<std::string_view, int> ids;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId; ++id) {
    const std::string& name = catalogue.Card(id).name;
    // emplace leaves a key that is already present alone, so counting the ids upwards is what
    // makes the lowest one win. Assigning through operator[] would keep the highest instead.
    if (!name.empty()) ids.emplace(name, id);
  }
  return ids;
}

// Turns a box's lines into the joined form NamesToOrder expects: "A\r\nB\r\n" becomes "A|B|".
// `unmatched` is added to, not replaced, so a name unknown in both boxes is reported once.
std::string OrderOfBox(const ui::EditBox& box, const gamedata::CardCatalogue& catalogue,
                       std::vector<std::string>& unmatched) {
  NamesOrder result = NamesToOrder(text::ReplaceAll(box.Text(), kLineBreak, kOrderSeparator), catalogue);
  for (const std::string& name : result.unmatched) AddOnce(unmatched, name);
  // A member of a local is not moved implicitly on return; without std::move the string would be
  // copied.
  return std::move(result.order);
}

std::string Bracketed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += Gb("【") + name + Gb("】");
  return out;
}

}  // namespace

std::string OrderToNames(std::string_view order, const gamedata::CardCatalogue& catalogue) {
  std::string names;
  for (const std::string& piece : text::Split(order, kOrderSeparator)) {
    const std::string& name = catalogue.Card(text::ToInt64(piece)).name;
    if (name.empty()) continue;
    names += name;
    names += kLineBreak;
  }
  return names;
}

NamesOrder NamesToOrder(std::string_view names, const gamedata::CardCatalogue& catalogue) {
  NamesOrder result;
  const std::vector<std::string> pieces = text::Split(names, kOrderSeparator);
  // Returns before the name map is built, which costs a pass over the whole catalogue.
  if (pieces.empty()) return result;
  const std::unordered_map<std::string_view, int> ids = CardIdsByName(catalogue);
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    const auto found = ids.find(piece);
    if (found == ids.end()) {
      AddOnce(result.unmatched, piece);
      continue;
    }
    result.order += text::Decimal(found->second);
    result.order += kOrderSeparator;
  }
  return result;
}

void LoadOrders(ui::StovePage& stove, const gamedata::GameContext& context) {
  stove.stealOrderEdit.SetText(OrderToNames(context.Setting(settings::keys::kStealOrder), context.catalogue));
  stove.refineOrderEdit.SetText(OrderToNames(context.Setting(settings::keys::kRefineOrder), context.catalogue));
}

void GenerateOrders(ui::StovePage& stove, gamedata::GameContext& context) {
  if (!context.settings) return;
  std::vector<std::string> unmatched;
  const std::string stealOrder = OrderOfBox(stove.stealOrderEdit, context.catalogue, unmatched);
  const std::string refineOrder = OrderOfBox(stove.refineOrderEdit, context.catalogue, unmatched);
  // Both keys are tried: one refused write must not keep the other order from being stored.
  std::vector<std::string> notStored;
  // The pairs point at the two local strings instead of copying them; both outlive the loop.
  for (const auto& [key, order] : {std::pair{settings::keys::kStealOrder, &stealOrder},
                                   std::pair{settings::keys::kRefineOrder, &refineOrder}}) {
    if (!context.WriteSetting(key, *order)) notStored.emplace_back(key);
  }
  // Skipped names do not count as a failure: the line is logged whether or not the writes worked,
  // and the success message still follows when both did.
  if (!unmatched.empty()) {
    context.log.Append(Gb("[信息]没有找到卡片") + Bracketed(unmatched) + Gb("，已从炼卡顺序中跳过。\r\n"));
  }
  if (!notStored.empty()) {
    context.log.Append(Gb("[信息]无法写入设置文件config.ini，") + Bracketed(notStored) + Gb("没有保存。\r\n"));
    return;
  }
  runtime::ShowMessage(Gb("生成成功"));
}

bool StoreRefineOrder(ui::StovePage& stove, gamedata::GameContext& context, std::string_view order) {
  if (!context.settings) return false;
  if (!context.WriteSetting(settings::keys::kRefineOrder, order)) {
    context.log.Append(Gb("[信息]无法写入设置文件config.ini，炼卡顺序没有保存。\r\n"));
    return false;
  }
  // The box is filled from the setting read back, not from `order`, so it shows what is stored.
  // This replaces any text in the box that GenerateOrders has not stored yet; after a failed write
  // the box is left as it was.
  stove.refineOrderEdit.SetText(OrderToNames(context.Setting(settings::keys::kRefineOrder), context.catalogue));
  return true;
}

// Only the box changes here; the stored order follows when GenerateOrders runs.
void AddToRefineOrder(ui::StovePage& stove, const gamedata::CardInfo& card) {
  if (card.name.empty()) return;
  stove.refineOrderEdit.Append(card.name + "\r\n");
}

// The price is compared as text, so only exactly "40" passes. As with the refine order, the name
// goes into the box alone and is stored by GenerateOrders.
void AddToStealOrder(ui::StovePage& stove, const gamedata::CardInfo& card) {
  // The one price a card refined in a friend's stove may have.
  if (card.price != "40") {
    runtime::ShowMessage(text::Gb("偷炉只能炼制40的卡片请重新选择"));
    return;
  }
  stove.stealOrderEdit.Append(card.name + "\r\n");
}

}  // namespace tallowby::stoves
