// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/mall_page.h"

namespace tallowby::server {

namespace {

// Builds the mall page as one HTML string from a MallView snapshot and the catalogue, without
// changing either. MallPage writes the frame and, when there is a view, AccountPage fills it with
// the two boxes and the market, whose buttons are small forms made by ActionForm. Those forms
// carry all their data in hidden fields, so they also work as plain posts. With scripts on, the
// script sends them itself, keeps the answer's message in sessionStorage across the reload and
// shows it on the fresh page.
constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:12px}table{border-collapse:collapse;margin-bottom:16px}\n"
    "td,th{border:1px solid #bbb;padding:2px 8px}form{display:inline;margin:0 2px}\n"
    "#message{color:#a00}\n";
constexpr char kTail[] = "</body></html>\n";

// The forms post to the game endpoints as they are; with scripts on, the answer's message is shown
// above the boxes and the page reloads to show the new state. A file of its own, not inline: the
// page's policy lets no inline script run.
constexpr char kScript[] = R"js((function () {
  var shown = sessionStorage.getItem('mallMessage');
  if (shown !== null) {
    document.getElementById('message').textContent = shown;
    sessionStorage.removeItem('mallMessage');
  }
  document.querySelectorAll('form.action').forEach(function (form) {
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      fetch(form.action, {method: 'POST', credentials: 'same-origin',
                          body: new URLSearchParams(new FormData(form))})
        .then(function (answer) { return answer.text(); })
        .then(function (text) {
          var found = /message="([^"]*)"/.exec(text);
          sessionStorage.setItem('mallMessage', found ? found[1].trim() : '完成');
        })
        .catch(function () { sessionStorage.setItem('mallMessage', '请求失败'); })
        .then(function () { location.reload(); });
    });
  });
})();
)js";

std::string Num(std::int64_t value) { return std::to_string(value); }

// Only the value is escaped; the name goes in as it is, so it must be a plain literal, as it is in
// each call here.
std::string Hidden(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + HtmlEscape(value) + "\">";
}

// The name is a view and must outlive the field, which string literals do; the value is owned
// because it is usually a temporary from Num.
struct Field {
  std::string_view name;
  std::string value;
};

// The class "action" is what the script selects on; without it a form would post normally and
// leave the page. The endpoint is not escaped and must be a fixed name, while the button text is
// escaped.
std::string ActionForm(std::string_view endpoint, std::string_view button, const std::vector<Field>& fields) {
  std::string out = "<form class=\"action\" method=\"post\" action=\"/cgi-bin/" + std::string(endpoint) + "\">";
  for (const Field& field : fields) out += Hidden(field.name, field.value);
  return out + "<button type=\"submit\">" + HtmlEscape(button) + "</button></form>";
}

// A card missing from the catalogue still gets a readable label, so id 12 shows as 卡片12 and its
// row is kept.
std::string CardName(const Catalogue& catalogue, int id) {
  const CatalogueCard* card = catalogue.Card(id);
  return card ? card->name : "卡片" + Num(id);
}

// Needs two lookups, card then theme; if either fails the cell is left empty.
std::string ThemeName(const Catalogue& catalogue, int id) {
  const CatalogueCard* card = catalogue.Card(id);
  const CatalogueTheme* theme = card ? catalogue.Theme(card->themeId) : nullptr;
  return theme ? theme->name : std::string();
}

int CardPrice(const Catalogue& catalogue, int id) {
  const CatalogueCard* card = catalogue.Card(id);
  return card ? card->price : 0;
}

// Returns the lowest free slot: with slots 0, 1 and 3 taken and a size of 5 the answer is 2.
// Entries at or above the size are not looked at, and a size of zero gives no slot.
std::optional<int> FirstEmptySlot(const std::map<int, int>& box, int slots) {
  for (int slot = 0; slot < slots; ++slot) {
    if (!box.contains(slot)) return slot;
  }
  return std::nullopt;
}

// Fills the name, theme and price columns, in the order of both table headings. The caller opens
// the row and adds the last cell with the buttons.
std::string CardCells(const Catalogue& catalogue, int id) {
  return "<td class=\"card\">" + HtmlEscape(CardName(catalogue, id)) + "</td><td>" +
         HtmlEscape(ThemeName(catalogue, id)) + "</td><td>" + Num(CardPrice(catalogue, id)) + "</td>";
}

// One box with a sell button per card and a button that moves it to the first empty slot of the
// other box (none while that box is full).
std::string BoxSection(const MallView& view, const Catalogue& catalogue, Box box) {
  // This flag picks the cards, the capacity, the destination and the labels together, so both
  // boxes share one layout.
  const bool exchange = box == kExchangeBox;
  const std::map<int, int>& cards = exchange ? view.exchangeBox : view.safeBox;
  const int slots = exchange ? view.account.slotnu : view.account.coffernu;
  // The destination lies in the other box and is worked out once, so all move buttons of this
  // table name the same slot. That holds because each move is followed by a newly built page.
  const std::optional<int> dest =
      exchange ? FirstEmptySlot(view.safeBox, view.account.coffernu) : FirstEmptySlot(view.exchangeBox, view.account.slotnu);
  const std::string qq = Num(view.account.qq);
  // The number of the box the card is in now; the sell form and the move form both send it as
  // type.
  const std::string type = Num(static_cast<int>(box));
  std::string out = std::string("<h2>") + (exchange ? "换卡箱" : "保险箱") + " " + Num(static_cast<std::int64_t>(cards.size())) +
                    "/" + Num(slots) + "</h2>\n<table id=\"" + (exchange ? "exchangebox" : "safebox") +
                    "\">\n<tr><th>位置</th><th>卡片</th><th>套装</th><th>金币</th><th></th></tr>\n";
  // The map yields slots in rising order and holds only occupied ones, so empty slots get no row.
  for (const auto& [slot, id] : cards) {
    out += "<tr><td>" + Num(slot) + "</td>" + CardCells(catalogue, id) + "<td>";
    out += ActionForm("card_market_npc_sell", "卖掉", {{"uin", qq}, {"slot_no", Num(slot)}, {"type", type}});
    if (dest) {
      out += ActionForm("card_user_storage_exchange", exchange ? "放入保险箱" : "放入换卡箱",
                        {{"uin", qq}, {"type", type}, {"src", Num(slot)}, {"dest", Num(*dest)}});
    }
    out += "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string MarketSection(const MallView& view, const Catalogue& catalogue) {
  std::string out = "<h2>市场</h2>\n<p>" + Num(view.marketSecondsLeft) +
                    " 秒后换一批卡片。</p>\n<table id=\"market\">\n<tr><th>卡片</th><th>套装</th><th>金币</th><th></th></tr>\n";
  for (int id : view.market) {
    const CatalogueCard* card = catalogue.Card(id);
    out += "<tr>" + CardCells(catalogue, id) + "<td>";
    // The buy form needs the card's theme id, so an offered id the catalogue does not know is
    // listed without a button.
    if (card) out += ActionForm("card_market_npc_buy", "购买", {{"theme_id", Num(card->themeId)}, {"card_id", Num(id)}});
    out += "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string AccountPage(const MallView& view, const Catalogue& catalogue) {
  const Account& a = view.account;
  // The empty message paragraph must stay, because the script writes the stored answer into it by
  // its id. The nickname is account text and therefore goes through HtmlEscape.
  std::string out = "<p id=\"account\">QQ号 <b id=\"qq\">" + Num(a.qq) + "</b> " + HtmlEscape(a.nick) + " 等级 " + Num(a.lv) +
                    " 金币 <b id=\"money\">" + Num(a.money) + "</b></p>\n<p id=\"message\"></p>\n";
  out += BoxSection(view, catalogue, kExchangeBox);
  out += BoxSection(view, catalogue, kSafeBox);
  out += MarketSection(view, catalogue);
  // The script comes after the forms and the message paragraph because it looks them up as soon as
  // it runs.
  return out + "<script src=\"" + kMallScriptPath + "\"></script>\n";
}

}  // namespace

// Works in one pass over the input, so the & of a reference it has just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Going byte by byte does not harm UTF-8, since the bytes of
// multi-byte characters are all above the ASCII range.
std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string MallScript() { return kScript; }

std::string MallStyle() { return kStyle; }

// Without a view the page has no forms and no script, just the login hint; the title and style
// stay the same.
std::string MallPage(const std::optional<MallView>& view, const Catalogue& catalogue) {
  std::string out = std::string("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n<title>") +
                    kMallPageTitle + "</title>\n<link rel=\"stylesheet\" href=\"" + kMallStylePath + "\">\n</head>\n<body>\n<h1>" + kMallPageTitle + "</h1>\n";
  if (view) {
    out += AccountPage(*view, catalogue);
  } else {
    out += "<p id=\"login\">没有登录或登录已失效：请先在 Tallowby魔卡 中登录，再打开本页。</p>\n";
  }
  return out + kTail;
}

}  // namespace tallowby::server
