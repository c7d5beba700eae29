#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz/ and runs each for a bounded time on a
# scratch copy of its seeds (fuzz/corpus/NAME/ for NAME_fuzzer, with fuzz/NAME.dict if present).
# Any crash, hang, leak or sanitizer report fails the run; the input is kept in build-fuzz/run/.
#   scripts/fuzz.sh [--seconds N] [--no-build] [TARGET...]
#     --seconds N   fuzzing time per target (default 30, or TALLOWBY_FUZZ_SECONDS)
#     --no-build    run the targets build-fuzz/ already holds
#     TARGET...     only these targets (default: every target the build made)
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${TALLOWBY_FUZZ_SECONDS:-30}"
build=1
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --no-build) build=0; shift ;;
    -*) echo "fuzz.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*|0) echo "fuzz.sh: --seconds takes a positive whole number" >&2; exit 2 ;; esac

dir=build-fuzz
if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  # Only the fuzz targets (and the libraries they link) are built: no GUI, tests or benchmarks.
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLOWBY_BUILD_GUI=OFF -DTALLOWBY_BUILD_TESTS=OFF -DTALLOWBY_BUILD_BENCH=OFF -DTALLOWBY_WERROR=ON -DTALLOWBY_HARDENING=OFF >/dev/null
  cmake --build "$dir" --target fuzzers
fi

targets=()
if [ ${#only[@]} -gt 0 ]; then
  targets=("${only[@]}")
else
  while IFS= read -r path; do targets+=("$(basename "$path")"); done \
    < <(find "$dir/fuzz" -maxdepth 1 -type f -perm -u+x -name '*_fuzzer' 2>/dev/null | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets in $dir/fuzz (is the build a clang build?)" >&2
  exit 1
fi

# Stack traces with function names and lines.
for symbolizer in llvm-symbolizer /usr/lib/llvm-14/bin/llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then export ASAN_SYMBOLIZER_PATH="$(command -v "$symbolizer")"; break; fi
done
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run="$dir/run"
rm -rf "$run"
mkdir -p "$run"

# One target's run; its result is the file $run/NAME/result ("ok RUNS", "FAILED" or "missing").
fuzz_one() {
  local target="$1" name="${1%_fuzzer}"
  local binary="$dir/fuzz/$target" seeds="fuzz/corpus/$name"
  mkdir -p "$run/$name"
  if [ ! -x "$binary" ] || [ ! -d "$seeds" ]; then
    echo "fuzz.sh: $target needs $binary and seed folder $seeds" >&2
    echo missing >"$run/$name/result"
    return
  fi
  # libFuzzer adds what it finds to the first corpus folder: a copy, so the checkout stays as it is.
  mkdir -p "$run/$name/corpus" "$run/$name/crashes"
  cp -R "$seeds/." "$run/$name/corpus/"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$run/$name/crashes/")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  echo "== $target: ${seconds}s on $(find "$seeds" -type f | wc -l) seeds"
  local log="$run/$name/log"
  if "$binary" "${args[@]}" "$run/$name/corpus" >"$log" 2>&1; then
    echo "ok $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)" >"$run/$name/result"
  else
    echo FAILED >"$run/$name/result"
    {
      grep -v '^#[0-9]' "$log" | tail -n 80
      for input in "$run/$name/crashes/"*; do
        [ -f "$input" ] || continue
        echo "fuzz.sh: $target failed on $input ($(stat -c %s "$input") bytes), base64:"
        base64 -w 76 "$input" | head -n 40
        echo "  reproduce: $binary $input"
      done
    } >&2
  fi
}

# Each target is single-threaded: as many run at once as there are cores, so the fuzzing time per
# target stays the same while the step takes a fraction of it.
jobs="$(nproc)"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

failed=0
echo
printf '%-24s %12s  %s\n' "target" "executions" "result"
for target in "${targets[@]}"; do
  read -r result runs <"$run/${target%_fuzzer}/result" || result=FAILED
  case "$result" in ok) ;; *) failed=1 ;; esac
  [ "$result" = ok ] || runs=-
  printf '%-24s %12s  %s\n' "$target" "${runs:-?}" "$result"
done
exit "$failed"
