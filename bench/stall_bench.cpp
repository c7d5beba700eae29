// SPDX-License-Identifier: GPL-3.0-or-later
// The longest time the window's event loop stands still while the client works: the real client
// core with its real Qt views (offscreen), against the in-process game service. A 1 ms timer runs
// beside the work; the longest gap between two of its ticks is the longest stall a user would feel
// (no repaint, no click answered). Measured while
//   - the start-up reads the 600-card catalogue into the choosers and logs in,
//   - full boxes (10 + 20 cards) and the market fill the lists,
//   - every theme of the three choosers is picked in turn (each fills its card list),
//   - a 1 MB answer trickles in from a slow peer for about a second,
//   - a 1 MB profile answer trickles in likewise and both box lists are filled from it (card
//     elements all the way, or full boxes padded with blanks).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "settings/scratch_dir.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/main_window.h"
#include "ui/pages/boxes_page.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/window_view.h"

namespace tallowby::bench {
namespace {

const char kHelp[] =
    "usage: tallowby_stall_bench\n"
    "\n"
    "Runs the client core with its Qt views on the offscreen platform against the in-process game\n"
    "service and prints, for each piece of work, how long it took and the longest gap between two\n"
    "ticks of a 1 ms timer running beside it: the longest the window stood still.\n";

constexpr char kCode[] = "K7PX";
constexpr int kOneMegabyte = 1 << 20;

// Ticks every millisecond and remembers the longest gap since the last Reset.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
    clock_.start();
  }
  void Reset() {
    longest_ = 0;
    last_ = clock_.nsecsElapsed();
  }
  double LongestMs() {
    Tick();
    return static_cast<double>(longest_) / 1e6;
  }

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Runs `work` from inside the event loop (as a click or a timer would) and reports it.
void Measure(const char* what, StallMeter& meter, const std::function<void()>& work) {
  QElapsedTimer took;
  QTimer::singleShot(0, [&] {
    meter.Reset();
    took.start();
    work();
    const double ms = static_cast<double>(took.nsecsElapsed()) / 1e6;
    std::printf("  %-58s %8.1f ms   longest stall %6.1f ms\n", what, ms, meter.LongestMs());
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
}

// A peer that answers one request with `body`, in 16 KiB pieces 16 ms apart (about a second for
// a megabyte).
class SlowPeer {
 public:
  explicit SlowPeer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    const int peer = ::accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    char request[4096];
    (void)::recv(peer, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
    (void)::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
    constexpr std::size_t kPiece = 16 * 1024;
    for (std::size_t sent = 0; sent < body_.size(); sent += kPiece) {
      const std::size_t size = std::min(kPiece, body_.size() - sent);
      if (::send(peer, body_.data() + sent, size, MSG_NOSIGNAL) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ::close(peer);
  }
  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A profile answer of at least 1 MB in the service's shape. `elements`: the ExchangeBox group
// holds card elements until the answer reaches the size; otherwise both boxes hold what full
// boxes hold (10 and 20 cards) and the ExchangeBox group is padded with blanks.
std::string MegabyteProfileAnswer(bool elements) {
  const auto card = [](int slot, int id) {
    return "<card slot=\"" + std::to_string(slot) + "\" status=\"0\" statustime=\"0\" locktime=\"0\" id=\"" +
           std::to_string(id) + "\" cardpri=\"10\" type=\"0\"></card>\r\n";
  };
  std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<QQHOME code=\"0\" nick=\"&#x9B54;&#x5361;\" lv=\"3\" uin=\"10001\" sex=\"1\" money=\"500\" exp=\"120\" "
      "regti=\"1700000000\" lastloginti=\"1700000000\" slotnu=\"10\" coffernu=\"20\" randchance=\"5\" "
      "lastrandti=\"0\" missionid=\"0\" missionstep=\"0\" missionflag=\"0\" lastgetmoneyti=\"0\" mood=\"0\" "
      "curtime=\"1700000000\" giftlv=\"0\" randinterval=\"0\">\r\n"
      "<cardGroup location=\"0\" cur=\"10\" max=\"10\"  exch=\"0,0,0,0\">\r\n";
  const std::string safeGroup = [&] {
    std::string group = "</cardGroup>\r\n<cardGroup location=\"1\" cur=\"20\" max=\"20\" >\r\n";
    for (int slot = 0; slot < 20; ++slot) group += card(slot, 100 + slot);
    return group + "</cardGroup>\r\n</QQHOME>\r\n";
  }();
  if (elements) {
    for (int slot = 0; answer.size() + safeGroup.size() < static_cast<std::size_t>(kOneMegabyte); ++slot) {
      answer += card(slot, 1 + slot % 600);
    }
  } else {
    for (int slot = 0; slot < 10; ++slot) answer += card(slot, 6 + slot);
    answer += std::string(kOneMegabyte - answer.size() - safeGroup.size(), ' ');
  }
  return answer + safeGroup;
}

bool Control(int port, const std::string& path, const std::string& form) {
  httplib::Client peer("127.0.0.1", port);
  const auto result = peer.Post(path.c_str(), form, "application/x-www-form-urlencoded");
  return result && result->status == 200;
}

int Run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program starts: the account store opened on a worker thread for the login window while
  // the toolkit starts.
  const tallowby::testing::ScratchDir dataDir;
  app::ClientOptions clientOptions{dataDir.Path()};
  clientOptions.savedAccounts = std::make_shared<app::SavedAccountsPrefetch>(
      app::AccountStore(dataDir.Path(), std::string(app::kDefaultStorePassword)));
  QApplication application(argc, argv);
  server::ServerOptions options;
  options.captcha = kCode;
  options.testControl = true;
  server::GameServer service(options);
  if (!service.Start()) {
    std::fprintf(stderr, "tallowby_stall_bench: the game service did not start\n");
    return 1;
  }
  const int port = service.Port();
  transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(port)));
  ui::qt::InstallQtServices();
  runtime::CurrentServices().exitProcess = [](int) {};

  app::Client client(std::move(clientOptions));
  ui::qt::WindowView& mainView = ui::qt::ViewFor(client.Window());
  mainView.Show();
  StallMeter meter;

  std::printf("longest stall of the window's event loop (offscreen, real widgets):\n");
  // The login window is modal: the code typed letter by letter once it is up logs in.
  QTimer typing;
  QObject::connect(&typing, &QTimer::timeout, [&] {
    ui::LoginWindow* login = client.LoginWindow();
    // Once its captcha is shown: the code belongs to the captcha session.
    if (!login || login->Closed() || login->captcha.Picture().empty() || !login->code.Text().empty()) return;
    login->account.SetText("10001");
    login->password.SetText("pw");
    std::string code;
    for (const char letter : std::string(kCode)) login->code.SetText(code += letter);
  });
  typing.start(50);
  Measure("start-up: version check, 600-card catalogue, login", meter, [&] { client.RunCreationSequence(); });
  typing.stop();

  bool ready = true;
  for (int slot = 0; slot < 10; ++slot) {
    ready = ready && Control(port, "/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(6 + slot));
  }
  for (int slot = 0; slot < 20; ++slot) {
    ready = ready && Control(port, "/test/card", "qq=10001&box=1&slot=" + std::to_string(slot) + "&id=" + std::to_string(100 + slot));
  }
  if (!ready) {
    std::fprintf(stderr, "tallowby_stall_bench: the boxes could not be filled\n");
    return 1;
  }
  Measure("full boxes: profile, both boxes, box index, market, stoves", meter, [&] { client.AfterLogin(); });

  ui::MainWindow& window = client.Window();
  Measure("every theme picked in the three choosers", meter, [&] {
    for (ui::ComboBox* chooser : {&window.secondary.themeChooser, &window.purchase.purchaseThemeChooser, &window.stove.recipeThemeChooser}) {
      for (int item = 0; item < chooser->Count(); ++item) chooser->ChooseItem(item);
    }
  });

  SlowPeer slow(std::string(kOneMegabyte, 'x'));
  std::size_t received = 0;
  Measure("a 1 MB answer trickling in for about a second", meter, [&] {
    received = transport::Request("http://127.0.0.1:" + std::to_string(slow.Port()) + "/slow", "GET", "", "").size();
  });
  if (received != static_cast<std::size_t>(kOneMegabyte)) {
    std::fprintf(stderr, "tallowby_stall_bench: the slow answer came short (%zu bytes)\n", received);
  }

  // The profile read of 刷新换卡箱 answered slowly with a megabyte, from which both box lists are
  // filled: once with card elements all the way, once with full boxes and blank padding.
  const transport::HostConfig hosts = transport::Hosts();
  for (const bool elements : {true, false}) {
    SlowPeer profilePeer(MegabyteProfileAnswer(elements));
    transport::HostConfig slowGame = hosts;
    slowGame.game = profilePeer.HostPort();
    transport::SetHosts(slowGame);
    Measure(elements ? "a 1 MB profile answer of card elements, the lists filled" :
                       "a 1 MB profile answer of full boxes and padding, the lists filled",
            meter, [&] { window.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kRefresh); });
    std::printf("    %d ExchangeBox rows, %d SafeBox rows\n", window.boxes.exchangeBoxList.RowCount(),
                window.safeBox.safeBoxList.RowCount());
    transport::SetHosts(hosts);
  }
  ui::qt::ReleaseAllViews();
  service.Stop();
  return 0;
}

}  // namespace
}  // namespace tallowby::bench

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << tallowby::bench::kHelp;
      return 0;
    }
    std::cerr << "unknown option " << argv[i] << "\n" << tallowby::bench::kHelp;
    return 2;
  }
  return tallowby::bench::Run(argc, argv);
}
