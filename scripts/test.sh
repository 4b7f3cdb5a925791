#!/usr/bin/env bash
# Builds everything and runs every test: the platform-neutral parts natively
# under AddressSanitizer and UBSan, and the Windows program and its tests under
# a fresh 32-bit Wine prefix with one wineserver and one Xvfb for the run.
# Arguments, when given, go to the Windows tests' ctest (`scripts/test.sh -R
# Uninstaller`), and the native build and tests are left out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$HL_ROOT/scripts/setup.sh"

# Before the builds: an include that leans up from one floor of the source
# tree to a higher one fails the run at once.
echo "== include floors"
python3 "$HL_ROOT/scripts/check_floors.py"

echo "== building (Windows, cross)"
hl_build_windows
if [ "$#" -eq 0 ]; then
  echo "== building (native)"
  hl_build_native
fi

run_dir="$(mktemp -d /tmp/hourloom-test.XXXXXX)"
cleanup() {
  rm -rf "$run_dir"
}
trap cleanup EXIT

status=0

if [ "$#" -eq 0 ]; then
  echo "== native tests"
  ctest --test-dir "$HL_ROOT/build-native" -j "$HL_JOBS" --output-on-failure --no-tests=ignore || status=1

  if [ -x "$HL_ROOT/scripts/fuzz_engine.sh" ]; then
    echo "== fuzz smoke run"
    "$HL_ROOT/scripts/fuzz_engine.sh" --smoke || status=1
  fi
fi

# hl_windows_tests <name> <first display> <ctest arguments...>: Windows tests
# in a prefix, wineserver, Xvfb and virtual desktop of their own, so that
# shards run side by side without sharing the front window or the hooks of a
# killed program.
hl_windows_tests() {
  local name="$1" display="$2"
  shift 2
  (
    HL_DESKTOP_PID="" HL_WINE_STARTED="" HL_XVFB_PID=""
    trap hl_stop_session EXIT
    hl_wine_env "$run_dir/$name"
    # The display first: a desktop process started without one stays broken.
    hl_start_xvfb "$display"
    hl_start_wine
    hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
    ctest --test-dir "$HL_ROOT/build" -j "$HL_JOBS" --output-on-failure "$@"
  )
}

echo "== Windows tests under Wine"
if [ "$#" -gt 0 ]; then
  hl_windows_tests one 90 "$@" || status=1
else
  # The tests that hold the desktop run one at a time, so the longest of them
  # run in shards of their own (the label `shard_NAME`, see
  # cmake/HourloomTesting.cmake); each shard's output follows the others'.
  shards=(main crash e2e restart)
  pids=()
  for i in "${!shards[@]}"; do
    shard="${shards[$i]}"
    if [ "$shard" = main ]; then args=(-LE '^shard_'); else args=(-L "^shard_${shard}\$"); fi
    hl_windows_tests "$shard" $((90 + 10 * i)) "${args[@]}" >"$run_dir/$shard.log" 2>&1 &
    pids+=("$!")
    # Each Xvfb takes its display before the next shard looks for one.
    sleep 1
  done
  for i in "${!shards[@]}"; do
    wait "${pids[$i]}" || status=1
    echo "-- shard ${shards[$i]}"
    cat "$run_dir/${shards[$i]}.log"
  done
fi

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all tests passed"
fi
exit "$status"
