#!/usr/bin/env bash
# Renders every window of Tavolin in a realistic state, offscreen, with a
# fixed font and DPI, once at 1x and once at 2x, against the printer
# simulator holding the demo media set:
#   scripts/screens.sh                   install what is missing, build, render
#                                        into build/screens/<window>.png and
#                                        <window>@2x.png
#   scripts/screens.sh --build-dir DIR   render with the build in DIR (builds
#                                        nothing; the CTest test uses it)
#   --out DIR                            where the pictures go (default
#                                        <build>/screens)
#   --only NAME                          one window
#   --focus                              also print each window's tab order
#                                        and any Alt key used twice
# Exit code 1 when a window cannot be shown, shows an empty text or a raw
# text id, or is too small for one of its controls. The windows are sized as
# the program sizes them (their layout, window_sizing.h). A window joins the
# screens with one line in tests/screens/screens.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
prepare=1
out=""
only=()
focus=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a folder}; prepare=0; shift ;;
    --out) out=${2:?--out needs a folder}; shift ;;
    --only) only=(--only "${2:?--only needs a window name}"); shift ;;
    --focus) focus=(--focus 1) ;;
    *) echo "screens: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$prepare" = 1 ]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target tvl-screens
fi
bin=$(cd "$build/bin" && pwd)
for program in tvl-screens tvl-printer-sim tvl-demo-media; do
  [ -x "$bin/$program" ] || { echo "screens: $bin/$program is not built" >&2; exit 2; }
done
out=${out:-$build/screens}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Settings, data and temporary files of the run's own, so the pictures do
# not depend on the user's (and the user's stay untouched).
work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-screens.XXXXXX")
printer_pid=""
cleanup() {
  if [ -n "$printer_pid" ]; then
    kill "$printer_pid" 2>/dev/null || true
    wait "$printer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export TVL_MACHINE_CONFIG_DIR="$work/settings/machine" TVL_CONFIG_HOME="$work/settings/user"
export TVL_USER_DATA_DIR="$work/data/user" TVL_COMMON_DATA_DIR="$work/data/common" TMPDIR="$work/tmp"
export TVL_LOCK_DIR="$work/locks" TVL_STATE_DIR="$work/state"
mkdir -p "$TVL_MACHINE_CONFIG_DIR" "$TMPDIR" "$TVL_LOCK_DIR"

# The printer the windows show: the first model of the demo media set.
"$bin/tvl-demo-media" --out "$work/media" >/dev/null
model=WQ-4400
cp -R "$work/media/$model" "$work/printer"
# The maker's package of the model, for the add dialogs.
export TVL_SCREENS_PACKAGE="$work/media/packages/${model}_model.am1x"
coproc PRINTER { exec "$bin/tvl-printer-sim" --state "$work/printer" --exit-on-eof 2>"$work/printer.log"; }
printer_pid=$PRINTER_PID
if ! read -r -t 30 port <&"${PRINTER[0]}" || ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "screens: the printer simulator did not start:" >&2
  cat "$work/printer.log" >&2
  exit 1
fi
# The installed version for the About box, and the printer's port.
printf '[SOFTWARE\\Oxlen\\Tavolin]\nAppver=sz:3.0.0\n[Software\\Oxlen\\Tavolin\\Transport]\nPort=dword:%s\n' \
  "$port" >"$TVL_MACHINE_CONFIG_DIR/machine.ini"

# The operator's 1920x1080 screen, at 100 % and at 200 % (960x540 for the
# windows, which then open fitted to it). The offscreen platform's own
# screen is 800x600, smaller than the main window.
printf '{"screens":[{"name":"tvl","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' \
  >"$work/screen.json"
screen="offscreen:configfile=$work/screen.json"
export QT_FONT_DPI=96
unset QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
status=0
QT_QPA_PLATFORM=$screen QT_SCALE_FACTOR=1 "$bin/tvl-screens" --out "$out" "${only[@]}" "${focus[@]}" || status=1
QT_QPA_PLATFORM=$screen QT_SCALE_FACTOR=2 "$bin/tvl-screens" --out "$out" --suffix @2x "${only[@]}" || status=1
[ "$status" = 0 ] && echo "screens: written to $out"
exit "$status"
