#!/usr/bin/env bash
# Kills the program many times at random points of a task's road (a document
# open, just closed, its Job Jacket up, right after Capture, inside the
# booking and the delivery, inside the writes of a journal and of its copy in
# the server folder, in the flush at exit with the document still open,
# once the last run's tasks are merged at start-up; or a fault that lasts - a cache file that
# cannot be written, a journal or an archive that cannot be read while a
# booking is resumed - then a kill and a start once the cause is gone), now
# and then followed by a start under a fault that lasts (the cache file held
# by another program, the session ending under a start-up message) that is
# killed too, in all three capture modes, and checks after
# every run that each document was booked exactly once in the journals and in
# the task history, that the two agree, and that the server folder holds
# whole journals only. Runs the test build of the program, whose crash points
# stop it where HL_CRASH_AT says. Prints how many roads and crashes ran and
# what they found.
#
#   scripts/crash_booking.sh [crashes] [sessions] [roads per run]
#
# crashes: at least this many in all (default 200); sessions: Wine sessions
# side by side, each with a prefix and an Xvfb of its own (default 2); roads
# per run: documents per program installation (default 8). The runs' seeds
# follow from the session's number; HL_CRASH_SEED_BASE moves them all, for
# roads not run before. It fails, besides for what the runs found, when it
# made fewer crashes than asked, when a run ran fewer roads than asked, and
# when a session did not come up, naming which.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

want="${1:-200}"
sessions="${2:-2}"
roads="${3:-8}"

"$HL_ROOT/scripts/setup.sh"
hl_build_windows

run_dir="$(mktemp -d /tmp/hourloom-crash.XXXXXX)"
results="$run_dir/results"
: >"$results"
workers=()
cleanup() {
  local pid
  for pid in "${workers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run_dir"
}
trap cleanup EXIT

crashes_so_far() {
  awk '/^crash-run:/ { for (i = 1; i < NF; i++) if ($i == "crashes") n += $(i + 1) } END { print n + 0 }' "$results"
}

# One Wine session running randomized runs until the total is reached.
# Fails when its session does not come up, and stops, failing, after a run
# that ran no road: the next one would not either, and no crash would count.
worker() {
  local n="$1" seed mode log status line ran running=""
  # Also when the run is interrupted: the test running now goes first, and
  # the Xvfb, started in a subshell, is stopped by its display's lock.
  worker_stop() {
    local xvfb=""
    if [ -n "$running" ]; then kill "$running" 2>/dev/null || true; fi
    if [ -n "${DISPLAY:-}" ]; then xvfb="$(cat "/tmp/.X${DISPLAY#:}-lock" 2>/dev/null | tr -d ' ' || true)"; fi
    hl_stop_session
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  }
  trap 'worker_stop' EXIT
  trap 'exit 143' TERM INT
  session_up() {
    # Sessions pick their display one at a time.
    (
      flock 9
      hl_start_xvfb || exit 1
      echo "$DISPLAY" >"$run_dir/display$n"
      # The Xvfb holds the lock file open too: unlock it, not just this shell.
      flock -u 9
    ) 9>"$run_dir/xvfb.lock" || return 1
    export DISPLAY="$(cat "$run_dir/display$n")"
    hl_start_wine && hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
  }
  # stop_worker <why>: ends this worker, failing; the summary names it with why.
  stop_worker() {
    echo "crash_booking.sh: worker $n: $1" >&2
    echo "$1" >"$run_dir/stopped$n"
    exit 1
  }
  hl_wine_env "$run_dir/prefix$n"
  # The display is the session's own, never the one this script was started on.
  unset DISPLAY
  if ! session_up; then
    stop_worker "its session (prefix $WINEPREFIX, display ${DISPLAY:-none}) did not come up; it ran nothing"
  fi
  seed=$((${HL_CRASH_SEED_BASE:-0} + n * 100000))
  while [ "$(crashes_so_far)" -lt "$want" ]; do
    seed=$((seed + 1))
    mode=$((seed % 3))
    log="$run_dir/run-$seed.log"
    status=0
    # In the background, so that an interruption is handled at once rather
    # than when the test ends.
    HL_CRASH_ROUNDS="$roads" HL_CRASH_SEED="$seed" \
      timeout 1800 wine "$HL_ROOT/build/bin/e2e_crash_booking_test.exe" \
      --gtest_filter="*RandomizedCrashes/Mode$mode" >"$log" 2>&1 &
    running=$!
    wait "$running" || status=$?
    running=""
    line="$(grep -a '^crash-run:' "$log" | tail -1 || true)"
    # A run that printed no findings ran no roads (a filter that matched
    # nothing ends well too): a failure, not a run that found nothing.
    if [ -z "$line" ]; then
      line="crash-run: mode $mode seed $seed roads 0 crashes 0 wrong -1"
      if [ "$status" -eq 0 ]; then status=1; fi
    fi
    ran="$(echo "$line" | sed -n 's/.* roads \([0-9]*\) .*/\1/p')"
    if [ "${ran:-0}" -lt "$roads" ]; then
      echo "crash_booking.sh: the run with seed $seed (mode $mode) ran ${ran:-0} of the $roads roads asked" >&2
      if [ "$status" -eq 0 ]; then status=1; fi
    fi
    echo "$line status $status" >>"$results"
    if [ "$status" -ne 0 ]; then
      mkdir -p "$HL_ROOT/build/crash-runs"
      cp "$log" "$HL_ROOT/build/crash-runs/"
      echo "run with seed $seed (mode $mode) failed; its log is in build/crash-runs/run-$seed.log" >&2
    fi
    if [ "${ran:-0}" -eq 0 ]; then
      stop_worker "its run with seed $seed ran no road, and the next would not either; it stopped"
    fi
  done
}

start=$(date +%s)
for n in $(seq 1 "$sessions"); do
  worker "$n" &
  workers+=("$!")
done
# A worker that failed (its session did not come up, or it stopped at a
# run that ran no road) is named in the summary.
stopped=()
for i in "${!workers[@]}"; do
  wait "${workers[$i]}" || stopped+=("$((i + 1))")
done
workers=()
seconds=$(( $(date +%s) - start ))
status=0

awk -v seconds="$seconds" '
  /^crash-run:/ {
    for (i = 1; i < NF; i++) {
      if ($i == "mode") mode = $(i + 1)
      if ($i == "roads") r = $(i + 1)
      if ($i == "crashes") c = $(i + 1)
      if ($i == "wrong") w = $(i + 1)
      if ($i == "status") s = $(i + 1)
    }
    runs++; roads += r; crashes += c; modeRuns[mode]++; modeCrashes[mode] += c
    if (w > 0) wrong += w
    if (s != 0) failed++
  }
  END {
    printf "crash_booking.sh: %d runs, %d roads, %d crashes in %d s\n", runs, roads, crashes, seconds
    for (m = 0; m < 3; m++) printf "  capture mode %d: %d runs, %d crashes\n", m, modeRuns[m], modeCrashes[m]
    printf "  documents lost, doubled or disagreeing with their journal: %d\n", wrong
    printf "  runs that failed: %d\n", failed
    exit (failed > 0 || wrong > 0) ? 1 : 0
  }' "$run_dir/results" || status=1
crashes="$(crashes_so_far)"
if [ "$crashes" -lt "$want" ]; then
  echo "crash_booking.sh: FAILED: $crashes crashes of the $want asked"
  status=1
fi
for n in "${stopped[@]}"; do
  echo "crash_booking.sh: FAILED: worker $n: $(cat "$run_dir/stopped$n" 2>/dev/null || echo "it ended with an error")"
  status=1
done
exit "$status"
