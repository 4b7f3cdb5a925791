#!/usr/bin/env bash
# Builds and runs the tracker benchmark: the cost of one poll with 23
# applications, 50 listed documents and a few hundred windows on the desktop,
# in a Wine prefix and on an Xvfb display of its own.
#
#   scripts/bench_tracker.sh [polls]
#
# Nearly all of a poll is window queries that the Wine server answers, one
# round trip each. On a virtual machine whose idle processors halt, a round
# trip that has to wake the server's processor and then ours costs some 60 us
# instead of 4, so unpinned figures follow whatever else the machine is doing,
# and are worst when it is quiet. The benchmark's Wine session therefore runs
# on one processor, which measures the poll's own work; HL_BENCH_ANY_CPU=1
# lets it run on any processor, as the program does.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$HL_ROOT/scripts/setup.sh"
hl_build_windows

if [ -z "${HL_BENCH_ANY_CPU:-}" ]; then
  cpu=$(( $(nproc) - 1 ))
  # Everything started from here on (server, desktop, benchmark) inherits it.
  if taskset -cp "$cpu" $$ >/dev/null 2>&1; then
    echo "Wine session on processor $cpu (HL_BENCH_ANY_CPU=1 for any processor)"
  else
    echo "warning: could not keep the Wine session on one processor" >&2
  fi
fi

run_dir="$(mktemp -d /tmp/hourloom-bench.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$run_dir"
}
trap cleanup EXIT

hl_wine_env "$run_dir/prefix"
hl_start_xvfb
hl_start_wine
hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
wine "$HL_ROOT/build/bin/tracker_bench.exe" "${1:-2000}"
