#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh               normal build in build/
#   scripts/test.sh --sanitize    AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --tsan        ThreadSanitizer build in build-tsan/; runs the
#                                 suites labelled "tsan" unless -L/-R/-E is given
#   scripts/test.sh --no-fuzz     skip the short fuzzing runs
#   scripts/test.sh -L <label>    only the tests of one label (subsystem)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
tsan=OFF
build=build
fuzz=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON; build=build-asan ;;
    --tsan) tsan=ON; build=build-tsan; fuzz=0 ;;
    --no-fuzz) fuzz=0 ;;
    -L|-R|-E) ctest_args+=("$1" "$2"); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh

jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_SANITIZE="$sanitize" \
  -DTVL_TSAN="$tsan" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
if [ "$tsan" = ON ] && [ ${#ctest_args[@]} -eq 0 ]; then
  ctest_args=(-L tsan)
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}"

if [ "$fuzz" = 1 ] && [ ${#ctest_args[@]} -eq 0 ]; then
  scripts/fuzz.sh --seconds "${TVL_FUZZ_SECONDS:-10}"
fi
