#!/usr/bin/env bash
# Times one retry round of the bookings that wait, under Wine with a Release
# build: a day of tasks (300 by default) whose bookings could not be
# finished because the task history is held by another program and the
# server folder is missing, each with its journal in "Log".
#   bench_booking.sh [bookings] [rounds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bookings="${1:-300}"
rounds="${2:-5}"

work="$(mktemp -d /tmp/booking-bench.XXXXXX)"
cleanup() {
  hl_stop_session
  rm -rf "$work"
}
trap cleanup EXIT

hl_build_bench_windows booking_bench
cross="$HL_BENCH_WIN"

echo "== retry round with $bookings bookings waiting under Wine"
hl_wine_env "$work/prefix"
hl_start_wine
mkdir -p "$work/program"
wine "$cross/bin/booking_bench.exe" "Z:$(echo "$work/program" | tr / '\\')" "$bookings" "$rounds" | tr -d '\r'
