#!/usr/bin/env bash
# Makes the Debian package from a finished build, checks it as Debian does, installs it with apt-get
# (which pulls the packages it depends on), checks the installed copy and removes the package again.
# Replaces an installed tallowby package. Needs root (or sudo), xvfb-run and a build with the GUI.
#   scripts/check-package.sh [BUILD_DIR]          the build directory, default build/ (scripts/test.sh)
#   TALLOWBY_SCREENSHOT=FILE scripts/check-package.sh   also saves the virtual display as FILE (ImageMagick's import)
# Checks: lintian --pedantic finds no error and no warning; the AppStream metadata and the desktop
# entry are valid; hardening-check passes every check on the installed programs and the module;
# every program answers --help and --version by its name with a user's PATH (/usr/games in it) and
# bash completes its options; the client started on a virtual display against a started
# tallowby-server is still running after 3 s and made its data directory under the user's
# ~/.local/share; the service stops cleanly.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
dir=${1:-build}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
fail() { echo "check-package: $*" >&2; exit 1; }
# The PATH Debian's /etc/profile gives a user who is not root: games are run by their names.
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
programs=(tallowby tallowby-headless tallowby-server)

rm -f "$dir"/tallowby_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/tallowby_*.deb)
echo "check-package: $deb"
dpkg-deb --field "$deb" Package Version Section Depends Recommends | sed 's/^/  /'

# Debian's own checks of a package: every tag is shown, an error or a warning fails.
lintian_status=0
lintian --pedantic --display-level '>=pedantic' --fail-on error,warning "$deb" | sed 's/^/  lintian: /' ||
  lintian_status=$?
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings in the package (above)"

export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=300 "$@"; }
apt_get install -y -qq "$PWD/$deb" >/dev/null
scratch=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$scratch"
  apt_get remove -y -qq --purge tallowby >/dev/null
}
trap cleanup EXIT

[ -e /usr/games/tallowby.portable ] && fail "the package holds the build tree's portable marker"
[ -x /usr/lib/tallowby/tallowby-web ] || fail "the package lacks the web window's helper program"
for unit in tallowby-headless.service tallowby-headless@.service; do
  grep -q '^ExecStart=.*/usr/games/tallowby-headless ' "/usr/lib/systemd/user/$unit" ||
    fail "the package lacks the systemd user unit $unit, or it does not start /usr/games/tallowby-headless"
done

appstreamcli validate --no-net --pedantic /usr/share/metainfo/invalid.tallowby.client.metainfo.xml >"$scratch/appstream" 2>&1 || true
sed 's/^/  appstream: /' "$scratch/appstream"
grep -Eq '^(E|W): ' "$scratch/appstream" && fail "the AppStream metadata has errors or warnings (above)"
desktop-file-validate /usr/share/applications/tallowby.desktop || fail "the desktop entry is not valid"

# Every hardening check passes ("unknown" passes: no fortifiable call, or no frame large enough
# for stack clash probes). Control-flow protection is checked apart: the code is built with
# -fcf-protection, but Debian 12's C library start files (Scrt1.o, crti.o) lack the IBT/SHSTK
# property, so the linker leaves it out of every program on Debian 12 (of /usr/bin/ls too), and
# hardening-check looks only for that property. Its instructions (endbr64) must be there.
binaries=(/usr/games/tallowby /usr/games/tallowby-headless /usr/games/tallowby-server /usr/lib/tallowby/tallowby-web)
hardening-check --nocfprotection "${binaries[@]}" >"$scratch/hardening" || {
  sed 's/^/  /' "$scratch/hardening"
  fail "hardening-check failed"
}
if [ "$(uname -m)" = x86_64 ]; then
  for binary in "${binaries[@]}"; do
    # Not grep -q: objdump would end on a closed pipe, which pipefail takes for a failure.
    [ "$(objdump -d "$binary" | grep -c endbr64)" -gt 0 ] || fail "$binary was built without -fcf-protection"
  done
fi

for program in "${programs[@]}"; do
  PATH=$user_path "$program" --help >"$scratch/help" || fail "$program --help failed (or is not on a user's PATH)"
  PATH=$user_path "$program" --version | grep -q 'GNU GPL version 3 or later' ||
    fail "$program --version does not name the licence"
  man -w "$program" >/dev/null 2>&1 || fail "no manual page for $program"
  # What bash completes after "--" is what --help explains.
  # shellcheck disable=SC2016  # the inner script expands its own variables
  completed=$(PROGRAM=$program bash -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion "$PROGRAM" || exit 1
    COMP_WORDS=("$PROGRAM" --); COMP_CWORD=1; COMP_LINE="$PROGRAM --"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$PROGRAM" | sed "s/.*-F \([^ ]*\) .*/\1/")" "$PROGRAM" -- "$PROGRAM"
    printf "%s\n" "${COMPREPLY[@]}" | sort') || fail "bash does not complete $program"
  explained=$(sed -n 's/^ \{1,\}\(--[a-z][a-z0-9-]*\).*/\1/p' "$scratch/help" | sort -u)
  [ "$completed" = "$explained" ] || fail "bash completes other options of $program than its --help explains"
done
# Into a file first: grep -q ends at the first match, and the program writing the rest of its text
# into the closed pipe would fail the pipeline.
PATH=$user_path tallowby --help >"$scratch/gui-help"
grep -q XDG_DATA_HOME "$scratch/gui-help" || fail "tallowby --help does not say where the data is kept"

PATH=$user_path tallowby-server --port 0 >"$scratch/server.out" 2>"$scratch/server.err" &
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
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$scratch/home" PATH="$user_path" SHOT="${TALLOWBY_SCREENSHOT:-}" PORT="$port" \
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
echo "check-package: the package passes lintian, installs, starts and is removed again"
