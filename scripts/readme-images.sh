#!/usr/bin/env bash
# Refreshes the README's pictures (docs/images/) from the walkthrough of the
# windows: the walkthrough runs offscreen on this build and writes its
# pictures to <build>/screens/walkthrough/<test>; three of the main road's
# are copied here.
#   scripts/readme-images.sh                   build the walkthrough, run it, copy
#   scripts/readme-images.sh --build-dir DIR   on the build in DIR (builds nothing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
prepare=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a folder}; prepare=0; shift ;;
    *) echo "readme-images: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$prepare" = 1 ]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target walkthrough_tests
fi
build=$(cd "$build" && pwd)
[ -x "$build/bin/walkthrough_tests" ] || { echo "readme-images: the walkthrough is not built" >&2; exit 2; }

# The fixed font and DPI of the screens, so the pictures do not depend on
# the machine.
TVL_SOURCE_DIR=$(pwd) TVL_BINARY_DIR=$build QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 QT_SCALE_FACTOR=1 \
  "$build/bin/walkthrough_tests" --gtest_brief=1 --gtest_filter='*TheOperatorsMainRoad' >/dev/null

pictures="$build/screens/walkthrough/TheOperatorsMainRoad"
mkdir -p docs/images
# README picture <- the walkthrough's step.
for pair in main-window:media add-media:add-media custom-media-editor:print-settings; do
  name=${pair%%:*}
  step=${pair#*:}
  found=$(ls "$pictures"/[0-9][0-9]-"$step".png 2>/dev/null | head -n 1)
  [ -n "$found" ] || { echo "readme-images: the walkthrough made no picture of $step" >&2; exit 1; }
  cp "$found" "docs/images/$name.png"
  echo "readme-images: docs/images/$name.png from $(basename "$found")"
done
