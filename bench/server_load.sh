#!/usr/bin/env bash
# Load benchmark of the local game service: starts tallowby-server on a free loopback port, logs
# in with curl, then drives the profile and stove endpoints with wrk for a bounded time each and
# prints requests per second and latency percentiles.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: bench/server_load.sh [--server PATH] [--duration SECONDS] [--connections N] [--threads N]

  --server PATH        tallowby-server to run (default: the first built one under build*/)
  --duration SECONDS   how long wrk drives each endpoint (default 5)
  --connections N      open connections (default 16)
  --threads N          wrk threads (default 2)
  --help               show this text

Needs curl and wrk (Debian packages, listed in scripts/install-deps.sh).
TEXT
}

root="$(cd "$(dirname "$0")/.." && pwd)"
server=""
duration=5
connections=16
threads=2
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --server) server="$2"; shift 2 ;;
    --duration) duration="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    *) echo "server_load.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ -z "$server" ]; then
  for candidate in "$root"/build/src/server/tallowby-server "$root"/build-*/src/server/tallowby-server; do
    if [ -x "$candidate" ]; then server="$candidate"; break; fi
  done
fi
if [ -z "$server" ] || [ ! -x "$server" ]; then
  echo "server_load.sh: no tallowby-server found; build it or pass --server PATH" >&2
  exit 1
fi
for tool in curl wrk; do
  command -v "$tool" >/dev/null || { echo "server_load.sh: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

qq=10001
password=bench-password
code=BNCH
"$server" --port 0 --captcha "$code" --seed 1 --add-account "$qq:$password" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
base="$(sed -n 's/^listening on //p' "$work/server.out")"
[ -n "$base" ] || { echo "server_load.sh: the service did not start:" >&2; cat "$work/server.out" >&2; exit 1; }

# The login digest as the client computes it: D1 = MD5 three times over raw digests, then
# MD5(D1 + code), all in upper-case hex.
md5_raw() { local hex; hex="$(md5sum | cut -c1-32)"; printf "$(printf '%s' "$hex" | sed 's/../\\x&/g')"; }
d1="$(printf '%s' "$password" | md5_raw | md5_raw | md5sum | cut -c1-32 | tr a-f A-F)"
p="$(printf '%s%s' "$d1" "$code" | md5sum | cut -c1-32 | tr a-f A-F)"

jar="$work/cookies"
curl -s -c "$jar" -b "$jar" "$base/getimage" -o /dev/null
curl -s -c "$jar" -b "$jar" --data "u=$qq&p=$p&verifycode=$code&aid=15000101&from_ui=1" "$base/login" -o "$work/login.html"
skey="$(awk '$6 == "skey" { print $7 }' "$jar")"
uin="$(awk '$6 == "uin" { print $7 }' "$jar")"
[ -n "$skey" ] || { echo "server_load.sh: login failed" >&2; exit 1; }

run() {
  local name="$1" endpoint="$2" body="$3"
  cat >"$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Cookie"] = "uin=$uin; skey=$skey"
LUA
  echo "== $name: POST /cgi-bin/$endpoint (${duration}s, $connections connections, $threads threads)"
  wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -s "$work/post.lua" "$base/cgi-bin/$endpoint" |
    grep -E 'Requests/sec|Latency|50%|75%|90%|99%|requests in|Non-2xx|Socket errors'
}

echo "tallowby-server at $base ($server)"
run profile card_user_infoget "opuin=$qq&field=1&code=&r="
run stove card_stove_refinedcard_show "opuin=$qq&code=&r=&ver=1"
