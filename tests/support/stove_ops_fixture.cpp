// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/stove_ops_fixture.h"

#include <httplib.h>

namespace tallowby::stoves::testing {

// Starts a loopback HTTP server, points the transport hosts at it, then seeds the catalogue,
// context and runtime services. Requests pass through Answer, which records them and picks a reply
// under mutex_, so a case can change answers while one is running. The services are saved before
// the replacements go in, because these capture this and TearDown must put the old ones back.
void StoveOpsFixture::SetUp() {
  server_ = std::make_unique<transport::testing::LocalHttpServer>([this](httplib::Server& s) {
    s.Post(R"(/cgi-bin/(\w+))", [this](const httplib::Request& request, httplib::Response& reply) {
      // Answer overwrites this only for an endpoint given through SetAnswer.
      int status = 200;
      reply.set_content(Answer(request.matches[1], request.body, &status), "text/plain");
      reply.status = status;
    });
  });
  transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));

  using text::Gb;
  catalogue_.SetTheme(2, {Gb("凤凰"), "0"});
  catalogue_.SetCard(11, {Gb("甲"), "2", "10"});
  catalogue_.SetCard(12, {Gb("乙"), "2", "10"});
  catalogue_.SetCard(13, {Gb("丙"), "2", "10"});
  catalogue_.SetCard(kTarget, {Gb("火凤"), "2", "40"});
  catalogue_.SetCard(kShortRecipe, {Gb("半凤"), "2", "40"});
  catalogue_.SetRecipe(kTarget, {"11,12,13", "600"});
  catalogue_.SetRecipe(kShortRecipe, {"11,12", "600"});

  context_.state.session.qq = "10001";
  context_.settings.emplace(dir_.Path(), "10001");
  context_.buyCard = [this](const std::string& themeId, const std::string& cardId) {
    std::lock_guard lock(mutex_);
    purchases_.push_back(themeId + ":" + cardId);
    // Appends a slot instead of filling an empty one: {11,12,13,0,0} grows to six entries.
    if (purchasesArrive_) exchangeBox_.push_back(static_cast<int>(text::ToInt64(cardId)));
    return gamedata::Purchase::kBought;
  };

  saved_ = runtime::CurrentServices();
  runtime::CurrentServices().messageBox = [this](const std::string& text, const std::string& title) {
    messages_.push_back(text::Gb18030ToUtf8(text) + "|" + text::Gb18030ToUtf8(title));
  };
  runtime::CurrentServices().now = [this] { return now_; };
  runtime::CurrentServices().sleep = [](int) {};
}

}  // namespace tallowby::stoves::testing
