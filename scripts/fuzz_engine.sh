#!/usr/bin/env bash
# Builds the engine's libFuzzer targets with clang (build-fuzz/) and runs them.
#   fuzz_engine.sh --smoke     each target over the committed seeds, briefly
#   fuzz_engine.sh [seconds]   longer runs (default 300 s per target)
# Exits non-zero when a target finds a crash.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds=300
if [ "${1:-}" = "--smoke" ]; then seconds=10; elif [ -n "${1:-}" ]; then seconds="$1"; fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DHL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target engine_fuzz_open engine_fuzz_expr -- --no-print-directory >/dev/null

work="$(mktemp -d /tmp/engine-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
status=0
for name in open expr; do
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$root/tests/database/engine/fuzz/corpus_$name/"* "$corpus/"
  echo "fuzz $name: ${seconds}s"
  if ! TMPDIR="$work" "$build/tests/database/engine/engine_fuzz_$name" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$work/" "$corpus" >"$work/$name.log" 2>&1; then
    tail -40 "$work/$name.log"
    mkdir -p "$root/build-fuzz/crashes"
    cp "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$root/build-fuzz/crashes/" 2>/dev/null || true
    status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "$work/$name.log" | tail -1 || true
  fi
done
exit "$status"
