#!/usr/bin/env bash
# Makes the Debian package from a finished build, installs it with apt-get (which pulls the packages
# it depends on), checks the installed copy and removes the package again. Replaces an installed
# tallowby package. Needs root (or sudo), xvfb-run and a build with the GUI.
#   scripts/check-package.sh [BUILD_DIR]          the build directory, default build/ (scripts/test.sh)
#   TALLOWBY_SCREENSHOT=FILE scripts/check-package.sh   also saves the virtual display as FILE (ImageMagick's import)
# Checks: `tallowby --help` and `tallowby-server --help`; the client started on a virtual display
# against a started tallowby-server is still running after 3 s and made its data directory under
# the user's ~/.local/share; the service stops cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
dir=${1:-build}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
fail() { echo "check-package: $*" >&2; exit 1; }

rm -f "$dir"/tallowby_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/tallowby_*.deb)
echo "check-package: $deb"
dpkg-deb --field "$deb" Package Version Section Depends Recommends | sed 's/^/  /'

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq "$PWD/$deb" >/dev/null
scratch=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$scratch"
  $SUDO apt-get remove -y -qq --purge tallowby >/dev/null
}
trap cleanup EXIT

[ -e /usr/bin/tallowby.portable ] && fail "the package holds the build tree's portable marker"
[ -x /usr/lib/tallowby/tallowby-web ] || fail "the package lacks the web window's helper program"
tallowby-headless --help >/dev/null || fail "tallowby-headless --help failed"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/tallowby.desktop || fail "the desktop entry is not valid"
fi
tallowby --help | grep -q XDG_DATA_HOME || fail "tallowby --help does not say where the data is kept"
tallowby-server --help >/dev/null || fail "tallowby-server --help failed"

tallowby-server --port 0 >"$scratch/server.out" 2>"$scratch/server.err" &
server=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$scratch/server.out")
  [ -n "$port" ] && break
  sleep 0.2
done
[ -n "$port" ] || fail "tallowby-server did not start: $(cat "$scratch/server.err")"

mkdir "$scratch/home"
# shellcheck disable=SC2016  # the inner script expands its own variables
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$scratch/home" SHOT="${TALLOWBY_SCREENSHOT:-}" PORT="$port" \
  xvfb-run -a bash -c '
    tallowby --server "127.0.0.1:$PORT" &
    client=$!
    sleep 3
    if ! kill -0 "$client" 2>/dev/null; then
      wait "$client"
      echo "check-package: tallowby ended within 3 s (status $?)" >&2
      exit 1
    fi
    [ -z "$SHOT" ] || import -window root "$SHOT"
    kill "$client"
    wait "$client" || true'
[ -d "$scratch/home/.local/share/tallowby" ] || fail "the installed client did not make ~/.local/share/tallowby"

kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
[ "$status" -eq 0 ] || fail "tallowby-server did not stop cleanly (status $status)"
echo "check-package: the package installs, starts and is removed again"
