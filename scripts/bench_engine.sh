#!/usr/bin/env bash
# Runs the engine benchmark on a table shaped like the task history (20
# fields, 15 tags, 100,000 rows): natively (Release) and under Wine, each
# followed by python3-dbf reading the same file with the same text search.
#   bench_engine.sh [rows]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rows="${1:-100000}"

work="$(mktemp -d /tmp/engine-bench.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$work"
}
trap cleanup EXIT

native="$HL_ROOT/build-bench"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$HL_ROOT" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j "$HL_JOBS" --target engine_bench -- --no-print-directory >/dev/null

hl_build_bench_windows engine_bench
cross="$HL_BENCH_WIN"

compare() {  # compare <label> <bench output file> <table folder>
  local range scan
  range="$(sed -n 's/^scan range: //p' "$2" | tr -d '\r')"
  scan="$(sed -n 's/^full-scan filter: \([0-9.]*\) ms.*/\1/p' "$2" | tr -d '\r')"
  local py
  # shellcheck disable=SC2086
  py="$(/usr/bin/python3 "$HL_ROOT/bench/engine/compare_dbf.py" "$3/jobhistory.dbf" $range)"
  echo "$py"
  local pyms
  pyms="$(echo "$py" | sed -n 's/.*: \([0-9.]*\) ms.*/\1/p')"
  awk -v a="$pyms" -v b="$scan" -v l="$1" 'BEGIN { printf "full-scan filter, %s engine vs python3-dbf: %.1f times faster\n", l, a / b }'
}

echo "== native (Release), $rows rows"
mkdir -p "$work/native"
"$native/bench/engine/engine_bench" "$work/native" "$rows" | tee "$work/native.txt"
compare native "$work/native.txt" "$work/native"

echo "== Windows build under Wine, $rows rows"
hl_wine_env "$work/prefix"
hl_start_wine
mkdir -p "$work/wine"
wine "$cross/bin/engine_bench.exe" "Z:$(echo "$work/wine" | tr / '\\')" "$rows" | tr -d '\r' | tee "$work/wine.txt"
compare "under Wine" "$work/wine.txt" "$work/wine"
