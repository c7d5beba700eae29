// SPDX-License-Identifier: GPL-3.0-or-later
// The local game service's profile read against a bare cpp-httplib handler that sends the same
// bytes: requests a second on one kept-alive connection, then the latency spread under 16
// connections at once. Both servers run in this process on loopback ports, one after the other.
//
//   tallowby_service_bench [--requests N] [--connections C] [--nagle]
//
// Both peers set TCP_NODELAY (libcurl, and so the client, does by default). --nagle leaves it off
// on the peers and the bare server, as cpp-httplib's defaults have it: a request or answer sent as
// two writes (head, then body) then waits for the other side's delayed ACK, about 40 ms.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/digest.h"
#include "server/game_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kCode[] = "K7PX";
constexpr char kProfilePath[] = "/cgi-bin/card_user_infoget";
constexpr char kProfileForm[] = "opuin=10001&field=1&code=&r=";
bool noDelay = true;

struct Target {
  int port = 0;
  std::string cookie;
};

std::unique_ptr<httplib::Client> Connect(const Target& target) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", target.port);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(noDelay);
  return client;
}

bool Read(httplib::Client& client, const Target& target) {
  httplib::Headers headers;
  if (!target.cookie.empty()) headers.emplace("Cookie", target.cookie);
  const auto result = client.Post(kProfilePath, headers, kProfileForm, "application/x-www-form-urlencoded");
  return result && result->status == 200;
}

// Requests a second on one connection, one request after the other.
double Throughput(const Target& target, int requests) {
  auto client = Connect(target);
  for (int i = 0; i < 50; ++i) Read(*client, target);  // warm-up
  const auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    if (!Read(*client, target)) {
      std::fprintf(stderr, "a request failed\n");
      std::exit(1);
    }
  }
  return requests / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
  double perSecond = 0, p50 = 0, p99 = 0, max = 0;
};

// `connections` threads, each with its own kept-alive connection, `requests` requests each.
Spread UnderLoad(const Target& target, int connections, int requests) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      auto client = Connect(target);
      auto& mine = latencies[static_cast<std::size_t>(c)];
      for (int i = 0; i < requests; ++i) {
        const auto before = Clock::now();
        Read(*client, target);
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& each : latencies) all.insert(all.end(), each.begin(), each.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  return {all.size() / seconds, at(0.50), at(0.99), all.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int requests = 3000;
  int connections = 16;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--nagle") noDelay = false;
    else if (arg == "--requests" && hasValue) requests = std::atoi(argv[++i]);
    else if (arg == "--connections" && hasValue) connections = std::atoi(argv[++i]);
    else usage = true;
  }
  if (usage || requests < 1 || connections < 1) {
    std::fprintf(stderr, "usage: tallowby_service_bench [--requests N] [--connections C] [--nagle]\n");
    return 2;
  }

  // The service with one logged-in account.
  tallowby::server::ServerOptions options;
  options.captcha = kCode;
  options.seedGiven = true;
  options.seed = 7;
  tallowby::server::GameServer service(options);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "service: %s\n", error.c_str());
    return 1;
  }
  Target game{service.Port(), ""};
  std::string profileAnswer;
  {
    httplib::Client login("127.0.0.1", game.port);
    const auto image = login.Get("/getimage");
    const std::string session = image ? image->get_header_value("Set-Cookie") : "";
    httplib::Headers headers{{"Cookie", session.substr(0, session.find(';'))}};
    const std::string p = tallowby::server::LoginDigest(tallowby::server::PasswordDigest("pw"), kCode);
    const auto answer = login.Post("/login", headers,
                                   "u=10001&p=" + p + "&verifycode=" + kCode + "&aid=15000101&from_ui=1",
                                   "application/x-www-form-urlencoded");
    if (!answer) return 1;
    for (const auto& [name, value] : answer->headers) {
      if (name == "Set-Cookie") game.cookie += (game.cookie.empty() ? "" : "; ") + value.substr(0, value.find(';'));
    }
    const auto profile = login.Post(kProfilePath, httplib::Headers{{"Cookie", game.cookie}}, kProfileForm,
                                    "application/x-www-form-urlencoded");
    if (!profile || profile->body.find("QQHOME code=\"0\"") == std::string::npos) {
      std::fprintf(stderr, "login failed\n");
      return 1;
    }
    profileAnswer = profile->body;
  }

  // The bare handler: cpp-httplib's own server sending the same answer.
  httplib::Server bare;
  bare.set_tcp_nodelay(noDelay);
  bare.Post(kProfilePath, [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(profileAnswer, "text/xml; charset=utf-8");
  });
  const int barePort = bare.bind_to_any_port("127.0.0.1");
  std::thread bareThread([&] { bare.listen_after_bind(); });
  while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Target bareTarget{barePort, game.cookie};

  const double serviceRate = Throughput(game, requests);
  const double bareRate = Throughput(bareTarget, requests);
  std::printf("profile read, one connection (%d requests, %zu-byte answer)\n", requests, profileAnswer.size());
  std::printf("  service  %8.0f requests/s\n  bare     %8.0f requests/s\n  ratio    %8.2f (service / bare)\n",
              serviceRate, bareRate, serviceRate / bareRate);

  const int each = std::max(1, requests / connections);
  const Spread serviceLoad = UnderLoad(game, connections, each);
  const Spread bareLoad = UnderLoad(bareTarget, connections, each);
  std::printf("profile read, %d connections x %d requests\n", connections, each);
  for (const auto& [name, spread] : {std::pair{"service", serviceLoad}, std::pair{"bare   ", bareLoad}}) {
    std::printf("  %s  %8.0f requests/s  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", name, spread.perSecond,
                spread.p50, spread.p99, spread.max);
  }
  std::printf("  ratio    %8.2f (service / bare, requests/s)\n", serviceLoad.perSecond / bareLoad.perSecond);

  bare.stop();
  bareThread.join();
  service.Stop();
  return 0;
}
