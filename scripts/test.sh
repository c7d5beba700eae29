#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (packages), builds everything and runs the whole test suite,
# with compiler warnings treated as errors.
#   scripts/test.sh                        normal build in build/
#   TALLOWBY_SANITIZE=1 scripts/test.sh    AddressSanitizer + LeakSanitizer + UBSan build in build-asan/
#   TALLOWBY_GUI=0 scripts/test.sh         the core without Qt (no GUI, no benchmarks) in build-nogui/,
#                                          running the headless program's and the package's tests
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi

bash scripts/install-deps.sh

extra=(-DTALLOWBY_WERROR=ON)
if [ "${TALLOWBY_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  extra+=(-DTALLOWBY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTALLOWBY_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  # Leaks the suite cannot reach (third-party process-wide state); see the file for each entry.
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${TALLOWBY_GUI:-1}" = "0" ]; then
  dir=build-nogui
  extra+=(-DTALLOWBY_BUILD_GUI=OFF -DTALLOWBY_BUILD_BENCH=OFF)
else
  dir=build
fi

# The build without the GUI compiles most of the core exactly as the normal build does: a compiler
# cache shared between the trees (paths taken relative to the checkout) saves those compiles.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
if [ "$dir" = build-nogui ]; then
  # The core must not know Qt: the configuration must not have found it, nor any target use it.
  if grep -q '^Qt6' "$dir/CMakeCache.txt" || grep -Eq 'Qt6|libQt|/qt6/' "$dir/build.ninja"; then
    echo "test.sh: the build without the GUI refers to Qt" >&2
    exit 1
  fi
fi
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
ctest_args=(--test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300)
if [ "$dir" = build-nogui ]; then
  # Every core test already ran in the normal build, compiled the same way; here the programs a
  # machine without Qt gets are run: the headless program and what the package installs.
  ctest_args+=(-L '^(headless_tests|packaging_tests)$')
fi
ctest "${ctest_args[@]}"
