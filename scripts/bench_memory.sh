#!/usr/bin/env bash
# Memory over a long run: the program's start-up, capture timer, Job Jackets,
# booking and delivery in one process, under a private Wine prefix and Xvfb,
# with the front switching among three documents and a task booked under one
# client now and then. Prints what the process holds after each phase and
# every 1000 polls of the long run, how much it grew per poll and per task,
# and which sizes of heap block grew in number.
#
#   scripts/bench_memory.sh [polls] [tasks]     (defaults 10000 and 300)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

hl_build_windows >/dev/null
run_dir="$(mktemp -d /tmp/hourloom-bench-memory.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$run_dir"
}
trap cleanup EXIT

hl_wine_env "$run_dir/prefix"
# A fault ends the benchmark instead of waiting in the debugger.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
hl_start_xvfb
hl_start_wine
hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
wine "$HL_ROOT/build/bin/memory_bench.exe" "${1:-10000}" "${2:-300}" | tr -d '\r'
