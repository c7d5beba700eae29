// SPDX-License-Identifier: GPL-3.0-or-later
// The mall page the web window shows: the session's account with its coins, boxes and market, the
// page for a visitor without a valid session, escaping, and buttons that act through the game
// endpoints they post to.

#include "server/mall_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "server/catalogue.h"
#include "server/game_server.h"
#include "support/service_support.h"

namespace tallowby::server {
namespace {

using testing::Peer;

// Tests the page in two ways: some tests call HtmlEscape and MallPage directly, while the fixture
// starts a GameServer and talks to it over HTTP through Peer objects that hold cookies. The
// helpers read the returned HTML by exact text or regular expression, so a change in the page's
// markup has to be followed here. Button tests load the page, post one of its forms unchanged, and
// load the page again to compare the two states. StartService sets up the known state by posting
// to the /test/ paths, and tests that change it call it again for each case.
constexpr char kMallPath[] = "/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900";

// The part of the page inside the table with this id ("" when there is none).
std::string Table(const std::string& page, const std::string& id) {
  // The id must be the tag's sole attribute, as the whole opening tag is matched.
  const std::size_t start = page.find("<table id=\"" + id + "\">");
  if (start == std::string::npos) return {};
  // Stops at the first closing tag, so the table must not hold another one. Without a closing tag
  // the length is still larger than what remains, and substr returns the rest of the page.
  return page.substr(start, page.find("</table>", start) - start);
}

// Gives the start of a row and leaves out the closing tag, since further cells such as the buttons
// may follow. Slot 0 starts with "<tr><td>0</td>". The card has to be in the catalogue, because
// the lookup result is dereferenced.
std::string CardRow(int slot, int cardId) {
  return "<tr><td>" + std::to_string(slot) + "</td><td class=\"card\">" + Catalogue::Embedded().Card(cardId)->name +
         "</td>";
}

// One button of the page: the endpoint its form posts to and the form body it sends.
struct PageForm {
  std::string action;
  std::string button;
  std::string body;
};

std::vector<PageForm> Forms(const std::string& page) {
  // The lazy group ends each match at the form's first submit button, so neighbouring forms do not
  // merge. The dot does not match a line break, so a form has to stand on one line.
  static const std::regex form(R"re(<form class="action" method="post" action="([^"]*)">(.*?)<button type="submit">([^<]*)</button></form>)re");
  static const std::regex hidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
  std::vector<PageForm> forms;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), form); it != std::sregex_iterator(); ++it) {
    PageForm f{(*it)[1], (*it)[3], {}};
    // Needs a name of its own: the iterators below point into this string and would dangle if it
    // were a temporary.
    const std::string inputs = (*it)[2];
    for (auto in = std::sregex_iterator(inputs.begin(), inputs.end(), hidden); in != std::sregex_iterator(); ++in) {
      // Names and values are joined as they stand in the HTML, with no unescaping or
      // percent-encoding, which suits plain values such as numbers.
      f.body += (f.body.empty() ? "" : "&") + (*in)[1].str() + "=" + (*in)[2].str();
    }
    forms.push_back(std::move(f));
  }
  return forms;
}

TEST(MallPageText, HtmlEscapeWritesEveryMarkupCharacterAsAReference) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The last row shows that text which is already escaped gets escaped once more. The function
  // therefore has to be applied to raw text, and once.
  constexpr Case kCases[] = {
      {"魔卡", "魔卡"},
      {"<script>", "&lt;script&gt;"},
      {"a&b", "a&amp;b"},
      {R"("x" 'y')", "&quot;x&quot; &#39;y&#39;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const Case& c : kCases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST(MallPageText, TextsFromTheStateCannotOpenMarkup) {
  MallView view;
  view.account.qq = 10001;
  view.account.nick = "<img src=x onerror=\"alert('x')\">&";
  view.exchangeBox = {{0, 1}};
  // Calls the page function, so this test must stay above the fixture of the same name: from its
  // declaration on, the class hides the function in this namespace.
  const std::string page = MallPage(view, Catalogue::Embedded());
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;"), std::string::npos);
}

class MallPage : public ::testing::Test {
 protected:
  void SetUp() override { StartService(); }
  // A new service with accounts 10001 (logged in, 777 coins, card 1 in the first slot of the
  // ExchangeBox and card 6 in that of the SafeBox) and 20002.
  void StartService() {
    // The peer goes first so that it does not outlive the server it is connected to.
    me_.reset();
    // The new server is constructed before the assignment releases the old one, so for a moment
    // two exist. The port is therefore asked from the new server after Start.
    server_ = std::make_unique<GameServer>(testing::TestOptions());
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    for (const char* qq : {"10001", "20002"}) Control("/test/account", std::string("qq=") + qq + "&password=pw");
    me_ = std::make_unique<Peer>(server_->Port());
    ASSERT_TRUE(me_->Login(10001, "pw"));
    // Box 0 is the ExchangeBox and box 1 the SafeBox.
    Control("/test/money", "qq=10001&money=777");
    Control("/test/card", "qq=10001&box=0&slot=0&id=1");
    Control("/test/card", "qq=10001&box=1&slot=0&id=6");
  }
  void Control(const std::string& path, const std::string& body) {
    Peer peer(server_->Port());
    const auto result = peer.Post(path, body);
    // A failed ASSERT leaves this helper but not the test that called it, so the path and body are
    // printed to show which step of the setup was refused.
    ASSERT_TRUE(result && result->status == 200) << path << " " << body;
  }
  std::string Page(Peer& peer) {
    const auto result = peer.Get(kMallPath);
    // ASSERT is not possible in a function that returns a value, so a failed request is recorded
    // here and the caller goes on with an empty page.
    EXPECT_TRUE(result && result->status == 200);
    return result ? result->body : std::string();
  }
  std::unique_ptr<GameServer> server_;
  std::unique_ptr<Peer> me_;
};

TEST_F(MallPage, ShowsTheSessionsAccountWithItsCoinsBoxesAndTheMarket) {
  const auto result = me_->Get(kMallPath);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string& page = result->body;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find(std::string("<title>") + kMallPageTitle + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<b id=\"qq\">10001</b>"), std::string::npos);
  EXPECT_NE(page.find("<b id=\"money\">777</b>"), std::string::npos);
  EXPECT_NE(Table(page, "exchangebox").find(CardRow(0, 1)), std::string::npos);
  EXPECT_NE(Table(page, "safebox").find(CardRow(0, 6)), std::string::npos);
  // Card 6 lies in the other box, so finding it here would mean that the two tables show the same
  // content.
  EXPECT_EQ(Table(page, "exchangebox").find(CardRow(0, 6)), std::string::npos);
  const std::string market = Table(page, "market");
  int offered = 0;
  for (const auto& [id, card] : Catalogue::Embedded().Cards()) {
    // Searches for the whole cell, so a card whose name is merely part of another's is not
    // counted. A card offered twice counts once, so the 20 offers must all differ.
    if (market.find("<td class=\"card\">" + card.name + "</td>") != std::string::npos) ++offered;
  }
  EXPECT_EQ(offered, 20);
  EXPECT_EQ(page.find("id=\"login\""), std::string::npos);
}

TEST_F(MallPage, WithoutAValidSessionAsksForALogin) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> cookies;
  };
  // The two cookies count as a pair. The cases below drop one, forge the key, or join this
  // account's key with the number of account 20002, written as "o" and ten digits.
  const std::string uin = me_->Cookies()["uin"];
  const std::string skey = me_->Cookies()["skey"];
  const Case kCases[] = {
      {"no cookies", {}},
      {"uin alone", {{"uin", uin}}},
      {"a forged session key", {{"uin", uin}, {"skey", "@forged-session-key"}}},
      {"the session of another account's uin", {{"uin", "o0000020002"}, {"skey", skey}}},
      {"a session without its uin", {{"skey", skey}}},
  };
  for (const Case& c : kCases) {
    Peer visitor(server_->Port());
    visitor.Cookies() = c.cookies;
    const std::string page = Page(visitor);
    EXPECT_NE(page.find(std::string("<title>") + kMallPageTitle + "</title>"), std::string::npos) << c.what;
    EXPECT_NE(page.find("id=\"login\""), std::string::npos) << c.what;
    EXPECT_EQ(page.find("id=\"money\""), std::string::npos) << c.what;
    // No form means no button: a visitor gets nothing to act with.
    EXPECT_EQ(page.find("<form"), std::string::npos) << c.what;
  }
}

// The value of one key of a form body.
std::string FormValue(const std::string& body, const std::string& key) {
  std::smatch m;
  // The key must follow the start or an "&", so asking for "id" does not match inside "card_id=5".
  // It goes into the pattern as it is and must hold no special characters.
  return std::regex_search(body, m, std::regex("(^|&)" + key + "=([^&]*)")) ? m[2].str() : std::string();
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // Continues behind each match, so overlapping ones are not counted. The part must not be empty,
  // or the search would not move on.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

int Money(const std::string& page) {
  std::smatch m;
  // Gives -1 when the page shows no coins, which no longer looks like a balance in the
  // comparisons.
  return std::regex_search(page, m, std::regex(R"re(<b id="money">(\d+)</b>)re")) ? std::stoi(m[1]) : -1;
}

TEST_F(MallPage, EachKindOfButtonPostsToAGameEndpointThatDoesWhatItSays) {
  struct Case {
    const char* button;
    const char* action;
    // What the page shows after the first button of this kind was used.
    std::function<void(const std::string& before, const std::string& after, const PageForm& form)> check;
  };
  const Catalogue& catalogue = Catalogue::Embedded();
  const Case kCases[] = {
      {"购买", "/cgi-bin/card_market_npc_buy",
       [&](const std::string& before, const std::string& after, const PageForm& form) {
         // The card is counted before and after instead of just looked for, because the market may
         // offer one that already lies in the box.
         EXPECT_EQ(Money(after), Money(before) - kMarketPrice);
         const std::string name = catalogue.Card(std::stoi(FormValue(form.body, "card_id")))->name;
         EXPECT_EQ(Occurrences(Table(after, "exchangebox"), name), Occurrences(Table(before, "exchangebox"), name) + 1);
       }},
      {"卖掉", "/cgi-bin/card_market_npc_sell",
       [&](const std::string& before, const std::string& after, const PageForm&) {
         EXPECT_EQ(Table(after, "exchangebox").find(CardRow(0, 1)), std::string::npos);
         // The market pays the card's catalogue price, while buying costs kMarketPrice whatever
         // the card.
         EXPECT_EQ(Money(after), Money(before) + catalogue.Card(1)->price);
       }},
      {"放入保险箱", "/cgi-bin/card_user_storage_exchange",
       [&](const std::string& before, const std::string& after, const PageForm& form) {
         EXPECT_EQ(Table(after, "exchangebox").find(CardRow(0, 1)), std::string::npos);
         // The page itself picks the free slot and sends it as dest, so the expected row is read
         // from the form instead of being fixed.
         EXPECT_NE(Table(after, "safebox").find(CardRow(std::stoi(FormValue(form.body, "dest")), 1)), std::string::npos);
         EXPECT_EQ(Money(after), Money(before));
       }},
      {"放入换卡箱", "/cgi-bin/card_user_storage_exchange",
       [&](const std::string&, const std::string& after, const PageForm& form) {
         EXPECT_EQ(Table(after, "safebox").find(CardRow(0, 6)), std::string::npos);
         EXPECT_NE(Table(after, "exchangebox").find(CardRow(std::stoi(FormValue(form.body, "dest")), 6)),
                   std::string::npos);
       }},
  };
  for (const Case& c : kCases) {
    // Each button changes coins or boxes, so every case starts from a new service.
    StartService();
    const std::string before = Page(*me_);
    const std::vector<PageForm> forms = Forms(before);
    // Several buttons carry the same label. Taking the first one gives the card in slot 0, which
    // the sell and move checks count on.
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const PageForm& f) { return f.button == c.button; });
    ASSERT_NE(form, forms.end()) << c.button;
    EXPECT_EQ(form->action, c.action) << c.button;
    const auto answer = me_->Post(form->action, form->body);
    ASSERT_TRUE(answer && answer->status == 200) << c.button;
    // The page is loaded afresh here, so the check sees what the service stored and not just a
    // good status.
    c.check(before, Page(*me_), *form);
  }
}

TEST_F(MallPage, RunsOnlyItsOwnScriptAndStyleAndIsNeverFramed) {
  const auto result = me_->Get(kMallPath);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(result->get_header_value("Content-Security-Policy"), kMallPagePolicy);
  const std::string& page = result->body;
  // The policy lets no inline script or style run, so there is none.
  EXPECT_NE(page.find(std::string("<script src=\"") + kMallScriptPath + "\"></script>"), std::string::npos);
  EXPECT_NE(page.find(std::string("<link rel=\"stylesheet\" href=\"") + kMallStylePath + "\">"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<style"), std::string::npos);
  // Matches a space followed by "on" anywhere, so plain page text must not hold that either, for
  // example as a separate word.
  EXPECT_EQ(page.find(" on"), std::string::npos);  // no event handler attributes either

  struct File {
    const char* path;
    std::string body;
    const char* type;
  };
  for (const File& f : {File{kMallScriptPath, MallScript(), "text/javascript; charset=utf-8"},
                        File{kMallStylePath, MallStyle(), "text/css; charset=utf-8"}}) {
    Peer visitor(server_->Port());
    const auto file = visitor.Get(f.path);
    ASSERT_TRUE(file) << f.path;
    EXPECT_EQ(file->status, 200) << f.path;
    EXPECT_EQ(file->body, f.body) << f.path;
    EXPECT_EQ(file->get_header_value("Content-Type"), f.type) << f.path;
  }
  // Ties the script to the buttons: it sends a form to that form's own action.
  EXPECT_NE(MallScript().find("fetch(form.action"), std::string::npos);
}

TEST_F(MallPage, CookiesAreForThisSiteOnlyAndNotForScripts) {
  Peer visitor(server_->Port());
  const auto image = visitor.Get("/getimage");
  ASSERT_TRUE(image);
  std::vector<std::string> cookies;
  // Set-Cookie may occur several times in one answer, so the whole range is collected instead of a
  // single value.
  for (auto [it, end] = image->headers.equal_range("Set-Cookie"); it != end; ++it) cookies.push_back(it->second);
  // The digest uses the fixed code of the test service. The same visitor fetches the picture and
  // posts the form, so the login carries the cookie set with the picture.
  const std::string form = "u=10001&p=" + LoginDigest(PasswordDigest("pw"), testing::kCode) +
                           "&verifycode=" + testing::kCode + "&aid=15000101&from_ui=1";
  const auto login = visitor.Post("/login", form);
  ASSERT_TRUE(login);
  for (auto [it, end] = login->headers.equal_range("Set-Cookie"); it != end; ++it) cookies.push_back(it->second);
  ASSERT_EQ(cookies.size(), 3U);
  for (const std::string& cookie : cookies) {
    // The attributes are compared as one suffix, so their order counts as well as their presence.
    EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Lax")) << cookie;
  }
}

TEST_F(MallPage, AButtonActsOnlyForTheServicesOwnPage) {
  struct Case {
    const char* what;
    // Either header alone is enough for a refusal. Even "same-site" is refused, since it also
    // covers other ports of the host. A request with neither header passes, because the game
    // client is no browser and sends none.
    httplib::Headers headers;
    int status;
  };
  // "self" stands for the origin of the service being asked (a new one per case).
  const Case kCases[] = {
      {"another site's page", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"another site's page, origin alone", {{"Origin", "http://evil.example"}}, 403},
      {"another port of this host", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"a sandboxed or local page", {{"Origin", "null"}}, 403},
      {"the fetch metadata alone", {{"Sec-Fetch-Site", "same-site"}}, 403},
      {"the page itself", {{"Origin", "self"}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {"the client, which sends neither", {}, 200},
  };
  for (const Case& c : kCases) {
    StartService();
    const std::string before = Page(*me_);
    const std::vector<PageForm> forms = Forms(before);
    const auto sell = std::find_if(forms.begin(), forms.end(), [](const PageForm& f) { return f.button == "卖掉"; });
    ASSERT_NE(sell, forms.end());
    // A plain client is used so that the test decides on every header. It has no cookies of its
    // own, so the session is added by hand below; without it the request would not act for account
    // 10001.
    httplib::Client browser("127.0.0.1", server_->Port());
    httplib::Headers headers = c.headers;
    for (auto& [name, value] : headers) {
      // The port is known only once the service runs, so the origin is filled in here, on a copy
      // of the case's headers.
      if (value == "self") value = "http://127.0.0.1:" + std::to_string(server_->Port());
    }
    headers.emplace("Cookie", "uin=" + me_->Cookies()["uin"] + "; skey=" + me_->Cookies()["skey"]);
    const auto answer = browser.Post(sell->action.c_str(), headers, sell->body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what;
    // Reads the box back through the logged-in peer, so a request that was refused but still sold
    // the card would fail the test.
    const bool sold = Table(Page(*me_), "exchangebox").find(CardRow(0, 1)) == std::string::npos;
    EXPECT_EQ(sold, c.status == 200) << c.what;
  }
}

TEST_F(MallPage, OtherSitesMayLinkToPagesButNotActThroughThem) {
  httplib::Client browser("127.0.0.1", server_->Port());
  // The session cookies are valid, so a refusal below comes from where the request started and not
  // from a missing login.
  const httplib::Headers elsewhere = {
      {"Sec-Fetch-Site", "cross-site"},
      {"Cookie", "uin=" + me_->Cookies()["uin"] + "; skey=" + me_->Cookies()["skey"]}};
  struct Case {
    const char* path;
    int status;
  };
  // All four are GET requests, so the method alone does not decide. The page and the market
  // listing may be opened from elsewhere; selling a card or asking for account data may not.
  for (const Case& c : {Case{kMallPath, 200}, Case{"/cgi-bin/card_market_npc_exchange_read?type=0", 200},
                        Case{"/cgi-bin/card_market_npc_sell?slot_no=0&type=0", 403},
                        Case{"/cgi-bin/card_user_infoget?opuin=10001", 403}}) {
    const auto answer = browser.Get(c.path, elsewhere);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
  }
  // Logging in is refused as well, so another site cannot put the browser into an account of its
  // choosing.
  const auto login = browser.Post("/login", {{"Origin", "http://evil.example"}}, "u=10001&p=1&verifycode=K7PX",
                                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 403);
  // The card is still in slot 0, so the refused sell request above had no effect.
  EXPECT_NE(Table(Page(*me_), "exchangebox").find(CardRow(0, 1)), std::string::npos);
}

}  // namespace
}  // namespace tallowby::server
