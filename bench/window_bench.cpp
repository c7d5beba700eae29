// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and memory of the real client on a real X display, against a bare Qt window.
//
// Each run starts a program as its own process and waits, on the X server, for the first
// top-level window that process maps: that is what a user sees as "the window is there". The
// bare window is this program itself started with --bare-window (QApplication and one QWidget of
// the same size, nothing else). For memory, the client logs in through its login window (the
// keys typed with xdotool) and its resident set is read once the main window has been shown for a
// few seconds; the bare window's is read after the same wait.

// Qt's headers go before Xlib's, whose macros (Bool, Status, None) would break them.
#include <QApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kHelp[] =
    "usage: tallowby_window_bench [--runs N] [--bin DIR] [--settle-seconds N]\n"
    "       tallowby_window_bench --bare-window WIDTH HEIGHT\n"
    "\n"
    "Needs an X display (DISPLAY; Xvfb will do) and xdotool. Starts tallowby-server from DIR on a\n"
    "free loopback port, then measures, N times each and alternating:\n"
    "  - start-up: from starting the program to its first window mapped on the X server, for a\n"
    "    bare Qt window of the login window's size, for tallowby --server (the service above) and\n"
    "    for tallowby with its embedded game service;\n"
    "  - memory: the resident set of tallowby --server after logging in (typed with xdotool) and\n"
    "    --settle-seconds of the main window, and of a bare Qt window of the main window's size\n"
    "    after the same wait.\n"
    "Prints the medians and their ratios.\n"
    "\n"
    "  --runs N             runs of each (default 9)\n"
    "  --bin DIR            where tallowby and tallowby-server are (default: ../src/ui/qt and\n"
    "                       ../src/server beside this program)\n"
    "  --settle-seconds N   wait before reading memory (default 3)\n"
    "  --bare-window W H    show a bare Qt window of W x H and run until killed\n";

struct Options {
  int runs = 9;
  int settleSeconds = 3;
  std::filesystem::path clientBinary;
  std::filesystem::path serverBinary;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Resident set of a process in MiB (VmRSS), 0 when it cannot be read.
double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

pid_t Spawn(const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  return child;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Watches the X server for top-level windows being mapped.
class MapWatcher {
 public:
  MapWatcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSync(display_, False);
  }
  ~MapWatcher() {
    if (display_) XCloseDisplay(display_);
  }
  bool Ok() const { return display_ != nullptr; }

  // Drops the events seen so far.
  void Drain() {
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  // The next window of process `pid` mapped as a normal top-level window, or nothing after
  // `timeout`.
  std::optional<Window> NextMapOf(pid_t pid, std::chrono::seconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect && PidOf(event.xmap.window) == pid) {
          return event.xmap.window;
        }
      }
      const int fd = ConnectionNumber(display_);
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(fd, &ready);
      timeval wait{0, 20000};
      ::select(fd + 1, &ready, nullptr, nullptr, &wait);
    }
    return std::nullopt;
  }

 private:
  long PidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32) {
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  Display* display_;
  Atom pidAtom_ = None;
};

// Starts the program and returns the time to its first window and the process, or nothing when
// no window came.
std::optional<std::pair<double, pid_t>> StartToWindow(MapWatcher& watcher, const std::vector<std::string>& args) {
  watcher.Drain();
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(args);
  const std::optional<Window> window = watcher.NextMapOf(pid, std::chrono::seconds(30));
  const double ms = Milliseconds(Clock::now() - start);
  if (!window) {
    Stop(pid);
    return std::nullopt;
  }
  return std::make_pair(ms, pid);
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Types into the login window (positions inside its client area).
bool LogIn(Window login, const std::string& qq) {
  const std::string w = " --window " + std::to_string(login) + " ";
  return Run("xdotool mousemove" + w + "130 34 click 1 type " + qq) &&
         Run("xdotool mousemove" + w + "130 64 click 1 type secret") &&
         Run("xdotool mousemove" + w + "98 94 click 1 type ABCD");  // the fourth letter of the code logs in
}

int FreePort() {
  // The service picks nothing itself; a port from a short range that is very likely free is enough
  // for a hand-run benchmark, and the service refuses to start when it is taken.
  return 20000 + static_cast<int>(::getpid() % 20000);
}

int BareWindow(int argc, char** argv, int width, int height) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("bare");
  window.resize(width, height);
  window.show();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  const std::filesystem::path buildDir = self.parent_path().parent_path();
  options.clientBinary = buildDir / "src/ui/qt/tallowby";
  options.serverBinary = buildDir / "src/server/tallowby-server";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--bare-window" && i + 2 < argc) return BareWindow(argc, argv, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
    if ((arg == "--runs" || arg == "--settle-seconds") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value < 1) {
        std::cerr << arg << " needs a number of at least 1\n";
        return 2;
      }
      (arg == "--runs" ? options.runs : options.settleSeconds) = value;
      continue;
    }
    if (arg == "--bin" && i + 1 < argc) {
      const std::filesystem::path dir = argv[++i];
      options.clientBinary = dir / "tallowby";
      options.serverBinary = dir / "tallowby-server";
      continue;
    }
    std::cerr << "unknown option " << arg << "\n" << kHelp;
    return 2;
  }
  MapWatcher watcher;
  if (!watcher.Ok()) {
    std::cerr << "tallowby_window_bench: no X display (set DISPLAY, e.g. Xvfb :9 & DISPLAY=:9)\n";
    return 1;
  }
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("window-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "data");
  std::filesystem::create_directories(scratch / "embedded");
  const std::string port = std::to_string(FreePort());
  const pid_t server = Spawn({options.serverBinary.string(), "--port", port, "--captcha", "ABCD", "--db",
                              (scratch / "game.db").string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const std::string bare = self.string();
  const std::vector<std::string> bareLogin = {bare, "--bare-window", "315", "187"};
  const std::vector<std::string> bareMain = {bare, "--bare-window", "360", "550"};
  const std::vector<std::string> withServer = {options.clientBinary.string(), "--server", "127.0.0.1:" + port,
                                               "--data-dir", (scratch / "data").string()};
  const std::vector<std::string> embedded = {options.clientBinary.string(), "--data-dir", (scratch / "embedded").string()};

  // One start of each first, not counted: it creates the stores and warms the file cache.
  for (const auto* args : {&bareLogin, &withServer, &embedded}) {
    if (auto started = StartToWindow(watcher, *args)) Stop(started->second);
  }

  std::vector<double> bareMs, serverMs, embeddedMs, bareRss, clientRss, loginRss;
  for (int run = 0; run < options.runs; ++run) {
    for (const auto& [args, times] : {std::pair{&bareLogin, &bareMs}, {&withServer, &serverMs}, {&embedded, &embeddedMs}}) {
      const auto started = StartToWindow(watcher, *args);
      if (!started) {
        std::cerr << "no window from " << (*args)[0] << "\n";
        Stop(server);
        return 1;
      }
      times->push_back(started->first);
      Stop(started->second);
    }
    std::cerr << "start-up run " << run + 1 << "/" << options.runs << "\n";
  }
  for (int run = 0; run < options.runs; ++run) {
    if (auto started = StartToWindow(watcher, bareMain)) {
      std::this_thread::sleep_for(std::chrono::seconds(options.settleSeconds));
      bareRss.push_back(ResidentMiB(started->second));
      Stop(started->second);
    }
    watcher.Drain();
    const pid_t client = Spawn(withServer);
    const std::optional<Window> login = watcher.NextMapOf(client, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (login) loginRss.push_back(ResidentMiB(client));
    if (!login || !LogIn(*login, std::to_string(10001 + run)) || !watcher.NextMapOf(client, std::chrono::seconds(30))) {
      std::cerr << "the client did not log in\n";
      Stop(client);
      Stop(server);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(options.settleSeconds));
    clientRss.push_back(ResidentMiB(client));
    Stop(client);
    std::cerr << "memory run " << run + 1 << "/" << options.runs << "\n";
  }
  Stop(server);
  std::filesystem::remove_all(scratch);

  std::printf("start-up to the first window, median of %d runs:\n", options.runs);
  std::printf("  bare Qt window 315x187           %8.1f ms\n", Median(bareMs));
  std::printf("  tallowby --server (login window) %8.1f ms   %.2fx\n", Median(serverMs), Median(serverMs) / Median(bareMs));
  std::printf("  tallowby, embedded service       %8.1f ms   %.2fx\n", Median(embeddedMs),
              Median(embeddedMs) / Median(bareMs));
  std::printf("resident memory, median of %d runs:\n", options.runs);
  std::printf("  bare Qt window 360x550 after %d s       %6.1f MiB\n", options.settleSeconds, Median(bareRss));
  std::printf("  tallowby --server at its login window  %6.1f MiB   %+.1f MiB\n", Median(loginRss),
              Median(loginRss) - Median(bareRss));
  std::printf("  tallowby --server %d s after login      %6.1f MiB   %+.1f MiB\n", options.settleSeconds,
              Median(clientRss), Median(clientRss) - Median(bareRss));
  return 0;
}
