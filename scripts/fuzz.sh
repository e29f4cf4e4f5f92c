#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one for
# a bounded time. CI runs them briefly; run longer by hand:
#   scripts/fuzz.sh --seconds 600 [name]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift ;;
    *) only="$1" ;;
  esac
  shift
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not installed, skipped"
  exit 0
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTVL_FUZZ=ON -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCHMARKS=OFF -DTVL_WERROR=OFF >/dev/null
cmake --build build-fuzz --target fuzzers -j "$(nproc)"

shopt -s nullglob
targets=(build-fuzz/fuzz/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>build-fuzz/"$name".log || {
      tail -40 build-fuzz/"$name".log >&2
      echo "fuzz: $name FAILED" >&2
      exit 1
    }
done
