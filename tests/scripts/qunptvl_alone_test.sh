#!/usr/bin/env bash
# `cmake --build <dir> --target qunptvl` on its own gives a program that
# runs: a fresh build folder beside this build's, configured as this one
# (without tests and benchmarks), builds that one target, and the program
# runs a batch checksum from there with nothing else built. Its batch mode
# needs none of the window toolkit: the program links no Qt, X or GL
# library. The compiles come from the compiler cache that this build filled
# (same relative paths, the folder being a sibling), so the cost is mostly
# the links.
#   qunptvl_alone_test.sh <source folder> <build folder> <cmake cache options>...
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
shift 2

fresh="$build-alone"
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-alone.XXXXXX")
cleanup() { rm -rf "$fresh" "$work"; }
trap cleanup EXIT
fail() {
  echo "qunptvl alone: $1" >&2
  shift
  for file in "$@"; do
    [ -f "$file" ] && { echo "  -- $(basename "$file"):" >&2; tail -n 40 "$file" | sed 's/^/  | /' >&2; }
  done
  exit 1
}

rm -rf "$fresh"
cmake -S "$source" -B "$fresh" -G Ninja "$@" -DTVL_BUILD_TESTS=OFF -DTVL_BUILD_BENCHMARKS=OFF \
  >"$work/configure.log" 2>&1 || fail "configure failed" "$work/configure.log"
cmake --build "$fresh" --target qunptvl -j "$(nproc)" >"$work/build.log" 2>&1 || fail "build failed" "$work/build.log"

program="$fresh/bin/qunptvl"
LD_LIBRARY_PATH="" ldd "$program" >"$work/ldd.txt" 2>&1 || fail "ldd failed" "$work/ldd.txt"
if grep -E 'libQt6|libX11|libxcb|libGL|libEGL|libwayland' "$work/ldd.txt" >"$work/toolkit.txt"; then
  fail "the program links the window toolkit" "$work/toolkit.txt"
fi
[ -f "$fresh/bin/libqunptvlwindows.so" ] || fail "the windows library was not built with the program"

export TVL_MACHINE_CONFIG_DIR="$work/machine" TVL_CONFIG_HOME="$work/user" TVL_USER_DATA_DIR="$work/data"
export TVL_COMMON_DATA_DIR="$work/common" TVL_LOCK_DIR="$work/locks" TMPDIR="$work/tmp"
mkdir -p "$TVL_MACHINE_CONFIG_DIR" "$TVL_LOCK_DIR" "$TMPDIR"
code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH "$program" -s /checksum \
  -e "$source/tests/fixtures/media/pop/POP_header.xml" -g "$work/checksum.log" -d P -i 192.0.2.1 \
  >"$work/checksum.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "the checksum ended with exit code $code" "$work/checksum.out" "$work/checksum.log"
grep -q ",c515,checksum_ok," "$work/checksum.log" || fail "no checksum_ok line" "$work/checksum.log"
echo "qunptvl alone: built alone in $fresh; the checksum ran"
