#!/usr/bin/env bash
# What an idle program costs: the real program with nothing tracked in front
# (its own window, then an untracked program's) for a minute each, under a
# private Wine prefix and Xvfb. Prints the processor time the process used
# and how often it wrote its cache file.
#
#   scripts/bench_idle.sh [seconds]     (default 60)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

hl_build_windows idle_bench keep_desktop >/dev/null

# As in bench_tracker.sh: a Wine server round trip that has to wake another
# processor costs many times one that does not, so the session runs on one
# processor (the last, or HL_BENCH_CPU) unless HL_BENCH_ANY_CPU=1.
if [ -z "${HL_BENCH_ANY_CPU:-}" ]; then
  cpu=${HL_BENCH_CPU:-$(( $(nproc) - 1 ))}
  if taskset -cp "$cpu" $$ >/dev/null 2>&1; then
    echo "Wine session on processor $cpu (HL_BENCH_ANY_CPU=1 for any processor)"
  else
    echo "warning: could not keep the Wine session on one processor" >&2
  fi
fi
run_dir="$(mktemp -d /tmp/hourloom-bench-idle.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$run_dir"
}
trap cleanup EXIT

hl_wine_env "$run_dir/prefix"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
hl_start_xvfb
hl_start_wine
hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
wine "$HL_ROOT/build/bin/idle_bench.exe" "${1:-60}" | tr -d '\r'
