#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of CI).
#   scripts/bench.sh [benchmark-name] [benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target benchmarks -j "$(nproc)"
shopt -s nullglob
for bench in build-bench/bin/bench_*; do
  [ $# -gt 0 ] && [ "$(basename "$bench")" != "$1" ] && continue
  echo "== $(basename "$bench")"
  "$bench" "${@:2}"
done
