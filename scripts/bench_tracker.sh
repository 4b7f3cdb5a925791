#!/usr/bin/env bash
# Builds and runs the tracker benchmark: the cost of one poll with 23
# applications, 50 listed documents and a few hundred windows on the desktop,
# in a Wine prefix and on an Xvfb display of its own.
#
#   scripts/bench_tracker.sh [polls]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$HL_ROOT/scripts/setup.sh"
hl_build_windows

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
