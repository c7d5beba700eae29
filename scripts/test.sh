#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (packages), builds everything and runs the whole test suite.
#   scripts/test.sh            normal build in build/
#   TALLOWBY_SANITIZE=1 scripts/test.sh    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi

bash scripts/install-deps.sh

if [ "${TALLOWBY_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  extra=(-DTALLOWBY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTALLOWBY_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  extra=()
fi

cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
