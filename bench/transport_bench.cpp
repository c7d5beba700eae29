// SPDX-License-Identifier: GPL-3.0-or-later
// One game request through the client's transport against the same POST made with bare libcurl
// (a fresh easy handle, the answer appended to a string), both to a cpp-httplib server on a
// loopback port that sends a profile-sized answer. The ratio of the two times is the transport's
// own cost: header composition, limits, cookies, the pending-events hook and the GB18030
// conversion.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "transport/game_request.h"
#include "transport/hosts.h"

namespace tallowby::bench {
namespace {

constexpr char kForm[] = "opuin=10001&field=1&code=&r=";

// A profile answer of the usual size: the root line and 30 slot lines.
std::string ProfileSizedAnswer() {
  std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QQHOME code=\"0\" nick=\"&#x9B54;&#x5361;\" lv=\"1\" "
      "uin=\"10001\" money=\"500\" slotnu=\"10\" coffernu=\"20\">\r\n";
  for (int slot = 0; slot < 30; ++slot) {
    answer += "<card slot=\"" + std::to_string(slot % 20) +
              "\" status=\"0\" statustime=\"0\" locktime=\"0\" id=\"281\" cardpri=\"10\" type=\"0\"></card>\r\n";
  }
  return answer + "</QQHOME>\r\n";
}

class GameHost {
 public:
  GameHost() : answer_(ProfileSizedAnswer()) {
    server_.Post("/cgi-bin/card_user_infoget", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(answer_, "text/xml; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~GameHost() {
    server_.stop();
    thread_.join();
  }
  int Port() const { return port_; }
  std::size_t AnswerSize() const { return answer_.size(); }

 private:
  std::string answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

GameHost& Host() {
  static GameHost host;
  return host;
}

void BM_GameRequestTransport(benchmark::State& state) {
  transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(Host().Port())));
  for (auto _ : state) {
    std::string answer = transport::GameRequest("card_user_infoget", kForm);
    if (answer.empty()) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Host().AnswerSize()));
}
BENCHMARK(BM_GameRequestTransport)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::size_t Append(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

void BM_GameRequestBareCurl(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::string url = "http://127.0.0.1:" + std::to_string(Host().Port()) + "/cgi-bin/card_user_infoget";
  for (auto _ : state) {
    std::string answer;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kForm);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    if (curl_easy_perform(easy) != CURLE_OK || answer.empty()) state.SkipWithError("no answer");
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Host().AnswerSize()));
}
BENCHMARK(BM_GameRequestBareCurl)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tallowby::bench
