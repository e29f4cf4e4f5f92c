#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of CI), then sums up the figures
# the operator waits for, each beside its peer or floor.
#   scripts/bench.sh [benchmark-name] [benchmark options]
# A whole run takes about ten minutes after the build (the add of 50 media
# and the fleet of 32 printers, with their mandated waits, take most); name
# one benchmark (e.g. bench_main_window) to run only that one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target benchmarks -j "$(nproc)"
results=build-bench/results
rm -rf "$results"
mkdir -p "$results"
shopt -s nullglob
status=0
for bench in build-bench/bin/bench_*; do
  name=$(basename "$bench")
  [ $# -gt 0 ] && [ "$name" != "$1" ] && continue
  echo "== $name"
  start=$SECONDS
  # One benchmark that fails does not hide the others' figures. The
  # offscreen windows' notice that they ignore size hints is left out.
  "$bench" --benchmark_out="$results/$name.json" --benchmark_out_format=json "${@:2}" \
    2> >(grep -v --line-buffered 'does not support propagateSizeHints' >&2) || status=1
  echo "== $name took $((SECONDS - start)) s"
done
python3 scripts/bench_summary.py "$results"
exit "$status"
