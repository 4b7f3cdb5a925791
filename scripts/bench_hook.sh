#!/usr/bin/env bash
# The hook library's cost per message it does not report, under a private
# Wine prefix. Prints nanoseconds per message; the target is under 1000 ns.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

hl_build_windows >/dev/null
run_dir="$(mktemp -d /tmp/hourloom-bench-hook.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$run_dir"
}
trap cleanup EXIT

hl_wine_env "$run_dir/prefix"
hl_start_xvfb
hl_start_wine
wine "$HL_ROOT/build/bin/hook_bench.exe"
