#!/usr/bin/env bash
# Builds everything and runs every test: the platform-neutral parts natively
# under AddressSanitizer and UBSan, and the Windows program and its tests under
# a fresh 32-bit Wine prefix with one wineserver and one Xvfb for the run.
# Arguments, when given, go to the Windows tests' ctest (`scripts/test.sh -R
# Uninstaller`), and the native build and tests are left out. Every pass of
# ctest must run at least one test: a selection that matches none (a name
# mistyped) fails, as does a shard or a pass left empty.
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
notes=()

# The shards of the Windows tests: the list the build reads too. A test whose
# shard is not on it would be left out of every pass, and a listed shard with
# no test would pass having run nothing.
mapfile -t shards < <(grep -E '^[a-z0-9_]+$' "$HL_ROOT/tests/shards.txt")
check_shards() {
  local label shard known count ok=0
  while read -r label; do
    case "$label" in shard_*) ;; *) continue ;; esac
    known=""
    for shard in "${shards[@]}"; do [ "shard_$shard" = "$label" ] && known=1; done
    if [ -z "$known" ] || [ "$label" = shard_main ]; then
      echo "test.sh: tests are labelled $label, a shard tests/shards.txt does not list; no pass would run them" >&2
      ctest --test-dir "$HL_ROOT/build" -N -L "^$label\$" | grep 'Test *#' >&2 || true
      ok=1
    fi
  done < <(ctest --test-dir "$HL_ROOT/build" --print-labels | sed -n 's/^  *//p')
  for shard in "${shards[@]}"; do
    if [ "$shard" = main ]; then
      count="$(ctest --test-dir "$HL_ROOT/build" -N -LE '^shard_' | sed -n 's/^Total Tests: //p')"
    else
      count="$(ctest --test-dir "$HL_ROOT/build" -N -L "^shard_$shard\$" | sed -n 's/^Total Tests: //p')"
    fi
    if [ "${count:-0}" -eq 0 ]; then
      echo "test.sh: the shard $shard of tests/shards.txt has no test" >&2
      ok=1
    fi
  done
  return "$ok"
}
if ! check_shards; then
  echo "test.sh: FAILED (the shards of the tests and tests/shards.txt disagree)"
  exit 1
fi

# What some tests need that a machine may refuse (the labels needs_NAME, see
# cmake/HourloomTesting.cmake). Where it is refused, those tests are left out
# and the summary says so; CI, which has it, fails instead.
needs_left_out=""
can_mount() {
  local dir ok=1
  dir="$(mktemp -d "$run_dir/mount-probe.XXXXXX")"
  if mount --bind "$dir" "$dir" 2>/dev/null; then
    mount -o remount,ro,bind "$dir" "$dir" 2>/dev/null && ok=0
    umount -l "$dir" 2>/dev/null || true
  fi
  rmdir "$dir" 2>/dev/null || true
  return "$ok"
}
if ! can_mount; then
  needs_left_out="^needs_mount\$"
  note="the tests labelled needs_mount ($(ctest --test-dir "$HL_ROOT/build" -N -L '^needs_mount$' |
    sed -n 's/^ *Test *#[0-9]*: //p' | paste -sd ' ')) did not run: this machine refuses bind mounts (they need root, and a container the right to mount)"
  if [ "${CI:-}" = true ]; then
    echo "test.sh: $note; CI must run them" >&2
    status=1
  fi
  notes+=("$note")
fi
# exclude <regex>: the regex with the left-out labels added.
exclude() {
  if [ -n "$needs_left_out" ]; then echo "${1:+$1|}$needs_left_out"; else echo "$1"; fi
}

# selects_tests <what> <build dir> <ctest arguments...>: the arguments select
# at least one test of the build; otherwise says so, naming the pass, and
# fails. ctest itself only prints "No tests were found!!!" and passes.
selects_tests() {
  local what="$1" dir="$2" count
  shift 2
  count="$(ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p')"
  if [ "${count:-0}" -eq 0 ]; then
    echo "test.sh: $what runs no test (ctest $*); a pass that checks nothing fails" >&2
    return 1
  fi
}

# run_pass <what> <build dir> <ctest arguments...>: one pass of ctest, which
# fails when it would run no test.
run_pass() {
  local what="$1" dir="$2"
  shift 2
  selects_tests "$what" "$dir" "$@" || return 1
  ctest --test-dir "$dir" -j "$HL_JOBS" --output-on-failure --no-tests=error "$@"
}

if [ "$#" -eq 0 ]; then
  echo "== native tests"
  # The engine's tests build natively in every configuration: none would
  # mean the native build lost them.
  run_pass "the native pass" "$HL_ROOT/build-native" || status=1

  if [ -x "$HL_ROOT/scripts/fuzz_engine.sh" ]; then
    echo "== fuzz smoke run"
    "$HL_ROOT/scripts/fuzz_engine.sh" --smoke || status=1
  fi
fi

# hl_windows_session <name> <first display> <command...>: runs the command
# with a Wine prefix, wineserver, Xvfb and virtual desktop of its own, so
# that shards run side by side without sharing the front window or the
# hooks of a killed program. A session that does not come up whole touches
# <name>.failed instead of <name>.ready, and fails.
hl_windows_session() {
  local name="$1" display="$2"
  shift 2
  (
    HL_DESKTOP_PID="" HL_WINE_STARTED="" HL_XVFB_PID=""
    trap hl_stop_session EXIT
    hl_wine_env "$run_dir/$name"
    # The display first: a desktop process started without one stays broken.
    if ! { hl_start_xvfb "$display" && hl_start_wine && hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe" &&
      hl_check_session; }; then
      echo "test.sh: the session of the shard $name did not come up; its tests did not run" >&2
      touch "$run_dir/$name.failed"
      exit 1
    fi
    touch "$run_dir/$name.ready"
    local result=0
    "$@" || result=1
    if [ -s "$WINEPREFIX.killed" ]; then cat "$WINEPREFIX.killed"; fi
    exit "$result"
  )
}

# windows_ctest <what> <arguments...>: a pass of the Windows tests, once the
# session is seen whole.
windows_ctest() {
  local what="$1"
  shift
  hl_check_session || return 1
  run_pass "$what" "$HL_ROOT/build" "$@"
}

# hl_wait_for <seconds> <file...>: until every file is there (for a shard's
# NAME.ready, NAME.failed will do); fails, naming the first not there, when
# the time is up.
hl_wait_for() {
  local seconds="$1" file
  shift
  for file in "$@"; do
    while [ ! -e "$file" ] && [ ! -e "${file%.ready}.failed" ]; do
      if [ "$seconds" -le 0 ]; then
        echo "test.sh: $(basename "$file") did not come in time" >&2
        return 1
      fi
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
  if ! hl_wait_for 180 "${ready[@]}"; then
    touch "$run_dir/stop" "$run_dir/go"
    return 1
  fi
  windows_ctest "the main shard's pass without a window" -LE "$(exclude 'window|^shard_')" || status=1
  touch "$run_dir/go"
  windows_ctest "the main shard's pass of window tests" -L window -LE "$(exclude '^shard_')" || status=1
  return "$status"
}

other_shard() {
  if ! hl_wait_for 900 "$run_dir/go"; then return 1; fi
  if [ -e "$run_dir/stop" ]; then
    echo "test.sh: the main shard stopped the run before these tests" >&2
    return 1
  fi
  local excluded
  excluded="$(exclude '')"
  windows_ctest "the shard $1" -L "^shard_$1\$" ${excluded:+-LE "$excluded"}
}

echo "== Windows tests under Wine"
if [ "$#" -gt 0 ]; then
  excluded="$(exclude '')"
  selection=("$@" ${excluded:+-LE "$excluded"})
  # Looked at before a session is set up for it: a mistyped name fails at once.
  if selects_tests "the selection ($*)" "$HL_ROOT/build" "${selection[@]}"; then
    hl_windows_session one 90 windows_ctest "the selection ($*)" "${selection[@]}" || status=1
  else
    status=1
  fi
else
  # The tests that hold the desktop run one at a time, so the longest of them
  # run in shards of their own (tests/shards.txt); each shard's output
  # follows the others'.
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

for note in "${notes[@]}"; do echo "test.sh: note: $note"; done
if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all tests passed"
fi
exit "$status"
