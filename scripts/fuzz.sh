#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one for
# a bounded time, as many at once as the machine has cores. CI runs them
# briefly; run longer by hand:
#   scripts/fuzz.sh --seconds 600 [name]
#   scripts/fuzz.sh --build-only      configure and build, run nothing
#   scripts/fuzz.sh --no-build        run what build-fuzz/ already holds
# (scripts/test.sh builds while the tests run and fuzzes after them.)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
only=""
build=1
run=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift ;;
    --build-only) run=0 ;;
    --no-build) build=0 ;;
    *) only="$1" ;;
  esac
  shift
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not installed, skipped"
  exit 0
fi

if [ "$build" = 1 ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTVL_FUZZ=ON -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCHMARKS=OFF -DTVL_WERROR=OFF \
    -DTVL_DEBUG_TABLES="${TVL_DEBUG_TABLES:-full}" >/dev/null
  cmake --build build-fuzz --target fuzzers -j "$(nproc)"
fi
[ "$run" = 1 ] || exit 0

shopt -s nullglob
targets=(build-fuzz/fuzz/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets yet"
  exit 0
fi

# Each run is one process on one core: they run side by side, and every
# failure is reported once all have ended.
fuzz_one() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>build-fuzz/"$name".log
}

slots=$(nproc)
declare -A running=()
failed=()
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  [ "$status" = 0 ] || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  name=$(basename "$target")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  while [ ${#running[@]} -ge "$slots" ]; do reap; done
  echo "fuzz: $name for ${seconds}s"
  fuzz_one "$target" &
  running[$!]=$name
done
while [ ${#running[@]} -gt 0 ]; do reap; done

for name in "${failed[@]}"; do
  tail -40 build-fuzz/"$name".log >&2
  echo "fuzz: $name FAILED" >&2
done
[ ${#failed[@]} -eq 0 ]
