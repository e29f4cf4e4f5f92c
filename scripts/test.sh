#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh               normal build in build/
#   scripts/test.sh --sanitize    AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --tsan        ThreadSanitizer build in build-tsan/; runs the
#                                 suites labelled "tsan" unless -L/-R/-E is given
#   scripts/test.sh --no-fuzz     skip the short fuzzing runs
#   TVL_TEST_JOBS=N scripts/test.sh   run N tests at once (default: 4 per core, at most 8)
#   TVL_DEBUG_TABLES=lines scripts/test.sh   a new build folder gets line tables
#                                 only (as CI builds: the same machine code)
#   scripts/test.sh -L <label>    only the tests of one label (subsystem)
#   scripts/test.sh --build-dir DIR   build and test in DIR, an existing
#                                 build folder whose settings stay as they are
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
tsan=OFF
build=build
existing=0
fuzz=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON; [ "$existing" = 1 ] || build=build-asan ;;
    --tsan) tsan=ON; fuzz=0; [ "$existing" = 1 ] || build=build-tsan ;;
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
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_SANITIZE="$sanitize" \
    -DTVL_TSAN="$tsan" -DTVL_DEBUG_TABLES="${TVL_DEBUG_TABLES:-full}" >/dev/null
fi
cmake --build "$build" -j "$jobs"

# The leak checker's tracking of dynamic thread-local blocks can take a block
# that happens to start a set distance into a page for an older C library's
# layout, and then crashes scanning a range that does not exist: the program
# fails at exit though it leaked nothing. Blocks of the libraries loaded at
# start are still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
if [ "$tsan" = ON ] && [ ${#ctest_args[@]} -eq 0 ]; then
  ctest_args=(-L tsan)
fi
[ ${#ctest_args[@]} -eq 0 ] || fuzz=0

# Most tests wait on a simulated printer, a scheduler or a child process
# rather than compute, so the suite runs several tests per core
# (TVL_TEST_JOBS sets the number; at most 8, as many as the suite was
# shown to bear beside a fuzz build). The clang build of the fuzz targets
# fills the cores the waiting tests leave idle: it runs beside them at a
# lower priority, and the fuzzing itself comes after the tests.
test_jobs=${TVL_TEST_JOBS:-$((jobs * 4 < 8 ? jobs * 4 : 8))}
fuzz_pid=""
stop_fuzz_build() {
  [ -n "$fuzz_pid" ] || return 0
  kill -TERM -- "-$fuzz_pid" 2>/dev/null || true
  wait "$fuzz_pid" 2>/dev/null || true
}
if [ "$fuzz" = 1 ]; then
  mkdir -p build-fuzz
  setsid nice -n 10 scripts/fuzz.sh --build-only >build-fuzz/build.log 2>&1 &
  fuzz_pid=$!
  trap stop_fuzz_build EXIT
fi
ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "${ctest_args[@]}"

if [ "$fuzz" = 1 ]; then
  status=0
  wait "$fuzz_pid" || status=$?
  fuzz_pid=""
  if [ "$status" != 0 ]; then
    tail -40 build-fuzz/build.log >&2
    echo "fuzz: the build of the fuzz targets failed" >&2
    exit 1
  fi
  scripts/fuzz.sh --no-build --seconds "${TVL_FUZZ_SECONDS:-10}"
fi
