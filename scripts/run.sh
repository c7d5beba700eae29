#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (packages), builds the client and starts it.
# Arguments are passed to the program (see: scripts/run.sh --help).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tallowby tallowby-server

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] \
   && [ "${1:-}" != "--help" ] && [ "${1:-}" != "-h" ]; then
  echo "run.sh: no graphical display (DISPLAY is not set), so the window cannot open." >&2
  echo "run.sh: start it from a desktop session, or on a virtual display: xvfb-run bash scripts/run.sh" >&2
  exit 1
fi
exec build/src/ui/qt/tallowby "$@"
