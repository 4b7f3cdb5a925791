#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest:
#   scripts/wine_test.sh <program.exe> [arguments...]
# When ctest kills a test for its time limit, the Windows processes the test
# started (the program, a stand-in application) would stay in the shard's
# Wine prefix, and the next test that needs the one instance of the program
# would meet them. Every process the test starts carries a mark in its
# environment; a watcher outside the test's process group ends the marked
# processes once the test is gone without having ended by itself, and notes
# them in "$WINEPREFIX.killed" for the run's summary.
set -u

if [ "${1:-}" = "--watch" ]; then
  test_pid="$2" mark="$3" ended="$4" name="$5"
  tail --pid="$test_pid" -s 0.2 -f /dev/null
  if [ -e "$ended" ]; then rm -f "$ended"; exit 0; fi
  left=""
  for proc in /proc/[0-9]*; do
    { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "HL_TEST_MARK=$mark" || continue
    pid="${proc#/proc/}"
    comm="$(cat "$proc/comm" 2>/dev/null)"
    # A server the test started itself (no session kept one) serves others
    # too; it ends by itself once the last of them has gone.
    case "$comm" in wineserver*) continue ;; esac
    left="$left $pid:$comm"
    kill -KILL "$pid" 2>/dev/null
  done
  if [ -n "${WINEPREFIX:-}" ]; then
    echo "$name was killed (its time limit); its Windows processes were ended:${left:- none left}" \
      >>"$WINEPREFIX.killed"
  fi
  exit 0
fi

mark="hl-test-$$-$(date +%s%N)"
ended="$(mktemp -u "${TMPDIR:-/tmp}/hl-test-ended.XXXXXX")"
setsid -f "$0" --watch "$$" "$mark" "$ended" "$(basename "$1" .exe)" </dev/null >/dev/null 2>&1
HL_TEST_MARK="$mark" wine "$@"
status=$?
# The test ended by itself: the watcher leaves its processes alone.
touch "$ended"
exit "$status"
