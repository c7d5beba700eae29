// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby-server: the local game service on the command line.

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "program_notice.h"
#include "server/game_server.h"
#include "server/server_options.h"

int main(int argc, char** argv) {
  using namespace tallowby::server;
  const ParsedArgs args = ParseServerArgs(argc, argv);
  if (args.help) {
    std::fputs(ServerHelpText().c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::fputs(tallowby::VersionText("tallowby-server").c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "tallowby-server: %s (see --help)\n", args.error.c_str());
    return 2;
  }

  // Signals are taken by sigwait below; the listener threads inherit this mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Every connection is a descriptor; the soft limit is often far below what the system grants.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  GameServer server(args.options);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "tallowby-server: %s\n", error.c_str());
    return 1;
  }
  if (!IsLoopbackAddress(args.options.bind)) {
    std::fprintf(stderr, "tallowby-server: warning: listening beyond this machine (%s); accounts without a bound "
                         "password accept any login with a valid captcha\n", args.options.bind.c_str());
  }
  std::printf("listening on http://%s:%d\n", args.options.bind.c_str(), server.Port());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  std::fprintf(stderr, "tallowby-server: stopped\n");
  return 0;
}
