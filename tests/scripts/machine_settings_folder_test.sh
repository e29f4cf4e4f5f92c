#!/usr/bin/env bash
# Where an installed program reads its machine settings: the tree configured
# for the prefix /usr (configured only, nothing built) reads them from /etc,
# not /usr/etc; another prefix keeps them below itself.
#   machine_settings_folder_test.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-sysconf.XXXXXX")
trap 'rm -rf "$work"' EXIT
for case in "/usr /etc/oxlen/tavolin" "/usr/local /usr/local/etc/oxlen/tavolin"; do
  read -r prefix expected <<<"$case"
  build="$work/build${prefix//\//-}"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" -DTVL_BUILD_TESTS=OFF \
    -DTVL_BUILD_BENCHMARKS=OFF >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; exit 1; }
  found=$(sed -nE 's/^#define TVL_MACHINE_CONFIG_FOLDER "(.*)"$/\1/p' "$build/generated/tvl_version.h")
  if [ "$found" != "$expected" ]; then
    echo "machine settings folder: the prefix $prefix reads them from '$found', not $expected" >&2
    exit 1
  fi
done
echo "machine settings folder: /usr reads /etc/oxlen/tavolin, /usr/local its own etc"
