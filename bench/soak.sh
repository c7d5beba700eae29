#!/usr/bin/env bash
# The service soak run longer than ctest's: several accounts playing at random over their own
# connections while tallowby-server is killed with SIGKILL and restarted on the same database.
# Prints the figures line of the run and fails when any check failed.
#   bench/soak.sh [--seconds N] [--kills N] [--accounts N] [--seed N] [--build DIR]
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=120 kills=10 accounts=8 seed="" build=build
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --accounts) accounts="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

cmake --build "$build" --target server_soak_tests >/dev/null
export TALLOWBY_SOAK_SECONDS="$seconds" TALLOWBY_SOAK_KILLS="$kills" TALLOWBY_SOAK_ACCOUNTS="$accounts"
[ -n "$seed" ] && export TALLOWBY_SOAK_SEED="$seed"
"$build/tests/server/server_soak_tests" --gtest_brief=1
