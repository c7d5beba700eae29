#!/usr/bin/env bash
# Installs every Debian package that building, running, testing, benchmarking, fuzzing and checking
# the package need (clang with its libFuzzer and sanitizer runtimes, and llvm-symbolizer for
# readable crash stacks; lintian, hardening-check from devscripts, appstreamcli,
# desktop-file-validate and bash-completion for scripts/check-package.sh; chromium and
# python3-websocket for the web panel's browser test).
# Idempotent: on a machine that already has them it prints nothing and changes nothing.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqt6svg6 qt6-qpa-plugins
  libgl-dev
  libcurl4-openssl-dev libssl-dev
  libsqlite3-dev libsqlcipher-dev sqlcipher
  libcpp-httplib-dev libsimpleini-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm-14
  xvfb xauth wrk curl
  fonts-wqy-microhei
  chromium python3-websocket
  lintian devscripts appstream desktop-file-utils bash-completion man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
