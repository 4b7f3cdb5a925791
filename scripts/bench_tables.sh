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

hl_build_bench_windows tables_bench
cross="$HL_BENCH_WIN"

echo "== table set against the engine under Wine, $rows task rows"
hl_wine_env "$work/prefix"
hl_start_wine
mkdir -p "$work/tables"
wine "$cross/bin/tables_bench.exe" "Z:$(echo "$work/tables" | tr / '\\')" "$rows" "$repeats" | tr -d '\r'
