#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh               normal build in build/
#   scripts/test.sh --sanitize    AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --no-fuzz     skip the short fuzzing runs
#   scripts/test.sh -L <label>    only the tests of one label (subsystem)
#   scripts/test.sh --build-dir DIR   build and test in DIR, an existing
#                                 build folder whose settings stay as they are
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build=build
existing=0
fuzz=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON; [ "$existing" = 1 ] || build=build-asan ;;
    --no-fuzz) fuzz=0 ;;
    --build-dir) build=${2:?--build-dir needs a folder}; existing=1; shift ;;
    -L|-R|-E) ctest_args+=("$1" "$2"); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh

jobs=$(nproc)
if [ "$existing" = 0 ] || [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_SANITIZE="$sanitize" >/dev/null
fi
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}"

if [ "$fuzz" = 1 ] && [ ${#ctest_args[@]} -eq 0 ]; then
  scripts/fuzz.sh --seconds "${TVL_FUZZ_SECONDS:-10}"
fi
