#!/usr/bin/env bash
# Times opening the client database with 100,000 task rows: the table set
# (objects, tags and start-up lists) against the engine's own open of the
# same eight tables, under Wine with a Release build.
#   bench_tables.sh [rows] [repeats]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
rows="${1:-100000}"
repeats="${2:-9}"

work="$(mktemp -d /tmp/tables-bench.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$work"
}
trap cleanup EXIT

cross="$HL_ROOT/build-bench-win"
if [ ! -f "$cross/CMakeCache.txt" ]; then
  cmake -S "$HL_ROOT" -B "$cross" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$HL_ROOT/cmake/toolchain-mingw32.cmake" >/dev/null
fi
cmake --build "$cross" -j "$HL_JOBS" --target tables_bench -- --no-print-directory >/dev/null

echo "== table set against the engine under Wine, $rows task rows"
hl_wine_env "$work/prefix"
hl_start_wine
mkdir -p "$work/tables"
wine "$cross/bin/tables_bench.exe" "Z:$(echo "$work/tables" | tr / '\\')" "$rows" "$repeats" | tr -d '\r'
