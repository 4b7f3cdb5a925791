#!/usr/bin/env bash
# Times the Task Viewer's Find All under Wine with a Release build: the real
# dialog over a task history of 10,000 and 100,000 tasks (or the sizes given),
# with the fill time (median of the runs) and the rows shown.
#   bench_viewer.sh [repeats] [rows...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
repeats="${1:-5}"
shift || true
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(10000 100000)

"$HL_ROOT/scripts/setup.sh" >/dev/null

work="$(mktemp -d /tmp/viewer-bench.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$work"
}
trap cleanup EXIT

hl_build_bench_windows viewer_bench
cross="$HL_BENCH_WIN"

hl_wine_env "$work/prefix"
hl_start_xvfb
hl_start_wine
for rows in "${sizes[@]}"; do
  echo "== Task Viewer, Find All over $rows task rows, $repeats runs"
  mkdir -p "$work/tables-$rows"
  wine "$cross/bin/viewer_bench.exe" "Z:$(echo "$work/tables-$rows" | tr / '\\')" "$rows" "$repeats" | tr -d '\r'
done
