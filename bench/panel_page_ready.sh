#!/usr/bin/env bash
# The web panel's page ready time: from a navigation's start to the accounts list drawn, in
# Debian's headless Chromium against tallowby-headless with two accounts on the local game service
# (loopback), as the page itself marks it. Prints the figures; no limit is checked (goal: < 200 ms).
#   bench/panel_page_ready.sh [--loads N] [--build DIR]
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

loads=50 build=build
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --loads) loads="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "panel_page_ready.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

cmake --build "$build" --target tallowby-headless tallowby-server >/dev/null
/usr/bin/python3 tests/browser/panel_browser_test.py --bench "$loads" \
  --headless "$build/src/headless/tallowby-headless" --server "$build/src/server/tallowby-server" \
  --chromium "$(command -v chromium)"
