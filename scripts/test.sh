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

# hl_windows_session <name> <first display> <command...>: runs the command
# with a Wine prefix, wineserver, Xvfb and virtual desktop of its own, so
# that shards run side by side without sharing the front window or the
# hooks of a killed program.
hl_windows_session() {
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
    touch "$run_dir/$name.ready"
    "$@"
  )
}

windows_ctest() { ctest --test-dir "$HL_ROOT/build" -j "$HL_JOBS" --output-on-failure "$@"; }

# hl_wait_for <seconds> <files...>: until every file is there, or the time is up.
hl_wait_for() {
  local seconds="$1" file
  shift
  for file in "$@"; do
    while [ ! -e "$file" ] && [ "$seconds" -gt 0 ]; do
      sleep 1
      seconds=$((seconds - 1))
    done
  done
}

# The first shard runs the tests that need no desktop first, at full
# parallelism, once every shard has set up its prefix (both are heavy on the
# processors); then the shards' desktop tests start together. The end-to-end
# tests count the time the program was seen working, and a program starved
# of the processor for seconds is, rightly, not seen working.
main_shard() {
  local status=0
  hl_wait_for 180 "${ready[@]}"
  windows_ctest -LE 'window|^shard_' || status=1
  touch "$run_dir/go"
  windows_ctest -L window -LE '^shard_' || status=1
  return "$status"
}

other_shard() {
  hl_wait_for 900 "$run_dir/go"
  windows_ctest -L "^shard_$1\$"
}

echo "== Windows tests under Wine"
if [ "$#" -gt 0 ]; then
  hl_windows_session one 90 windows_ctest "$@" || status=1
else
  # The tests that hold the desktop run one at a time, so the longest of them
  # run in shards of their own (the label `shard_NAME`, see
  # cmake/HourloomTesting.cmake); each shard's output follows the others'.
  shards=(main crash e2e restart)
  ready=()
  for shard in "${shards[@]}"; do ready+=("$run_dir/$shard.ready"); done
  pids=()
  for i in "${!shards[@]}"; do
    shard="${shards[$i]}"
    if [ "$shard" = main ]; then run=(main_shard); else run=(other_shard "$shard"); fi
    hl_windows_session "$shard" $((90 + 10 * i)) "${run[@]}" >"$run_dir/$shard.log" 2>&1 &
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
