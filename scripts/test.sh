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
  hl_stop_session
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

echo "== Windows tests under Wine"
hl_wine_env "$run_dir/prefix"
# The display first: a desktop process started without one stays broken.
hl_start_xvfb
hl_start_wine
hl_keep_desktop "$HL_ROOT/build/bin/keep_desktop.exe"
ctest --test-dir "$HL_ROOT/build" -j "$HL_JOBS" --output-on-failure "$@" || status=1

if [ "$status" -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all tests passed"
fi
exit "$status"
