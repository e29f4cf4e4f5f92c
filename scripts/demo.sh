#!/usr/bin/env bash
# The main job on the embedded default: what an operator does with qunptvl's
# batch mode, against the printer simulator holding the demo media set.
#   scripts/demo.sh                   install what is missing, build, run the demo
#   scripts/demo.sh --build-dir DIR   run it on the build in DIR (installs and
#                                     builds nothing; the CTest test uses it)
#   --out DIR                         the run's folder (default <build>/demo-run);
#                                     emptied first when it is an earlier run's
#   --no-gui                          the batch road only (CI)
#   --mode 0|1                        the windows' operating mode (default 1,
#                                     the colour-matching edition, which the
#                                     companion library beside the program
#                                     grants; 0 runs the program without it)
# Steps: back up the printer (/backup), add the media of the maker's package
# (/add), compute the checksum of a copy of the printer's database header
# file (/checksum), delete two media of which the printer spares the
# calibrated one (/delete), restore the backup (/restore). After each: the
# exit code, the result log's lines and the printer's media before and after
# (added, updated, removed), read in the simulator's state folder. Every step
# runs even when one before it failed; the exit code is 1 when any step failed.
# Then, with a display (DISPLAY or WAYLAND_DISPLAY) and without --no-gui,
# scripts/demo_setup.sh simulates the printers of the demo set on loopback,
# each answering a search through snmpd on an address of its own (127.0.0.1,
# 127.0.0.2, ...), and qunptvl opens on them with the run's own settings,
# data, lock and temporary folders; the printers stop when the program ends.
# The exit code is 1 too when the windows could not start (another Tavolin
# running, no display). Without a display the walkthrough of the windows,
# which runs on the same set-up, runs offscreen and the script says where
# its pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
prepare=1
out=""
gui=1
mode=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a folder}; prepare=0; shift ;;
    --out) out=${2:?--out needs a folder}; shift ;;
    --no-gui) gui=0 ;;
    --mode)
      mode=${2:?--mode needs 0 or 1}; shift
      [ "$mode" = 0 ] || [ "$mode" = 1 ] || { echo "demo: --mode is 0 or 1" >&2; exit 2; }
      ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$prepare" = 1 ]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi
bin=$(cd "$build/bin" && pwd)
for program in qunptvl tvl-printer-sim tvl-demo-media; do
  [ -x "$bin/$program" ] || { echo "demo: $bin/$program is not built" >&2; exit 2; }
done

# The run's folder holds everything the run makes, the program's settings and
# temporary files included, so the demo leaves the user's own untouched.
out=${out:-$build/demo-run}
marker=.tvl-demo-run
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
  [ -e "$out/$marker" ] || { echo "demo: $out is not empty and not an earlier demo run" >&2; exit 2; }
  rm -rf "$out"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
touch "$out/$marker"
mkdir -p "$out/logs" "$out/tmp" "$out/locks"
export TVL_MACHINE_CONFIG_DIR="$out/settings/machine" TVL_CONFIG_HOME="$out/settings/user"
export TVL_USER_DATA_DIR="$out/data/user" TVL_COMMON_DATA_DIR="$out/data/common" TMPDIR="$out/tmp"
export TVL_LOCK_DIR="$out/locks" TVL_STATE_DIR="$out/state"
# Batch mode needs no display; the windows at the end get it back.
display=${DISPLAY:-}
wayland_display=${WAYLAND_DISPLAY:-}
# A Wayland display named without a path lies in the session's runtime
# folder, which the windows' set-up replaces with one of its own.
if [ -n "$wayland_display" ] && [ "${wayland_display#/}" = "$wayland_display" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  wayland_display="$XDG_RUNTIME_DIR/$wayland_display"
fi
qpa_platform=${QT_QPA_PLATFORM:-}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

model=WQ-4400
device=WQ-4400
address=127.0.0.1
state="$out/printer"
package="$out/media/packages/${model}_model.am1x"
backup="$out/${model}_backup.amb"
# The media the delete step asks for: one the printer held from the start,
# so the restore visibly brings it back, and the one the printer's common
# calibration ran on, which the program spares.
delete_id=custom-media-type-oxlen-00000000-0000-0000-0000-000000000191
delete_name="Banner Vinyl"
calibrated_id=custom-media-type-oxlen-00000000-0000-0000-0000-000000000122
calibrated_name="Premium Glossy 250"

# The program's package store gets the maker's package for the model, as
# the program's download from the maker would have left it: backing up and
# restoring this model's special calibration media needs the mask set it
# carries.
echo "demo: writing the demo media set into $out/media"
"$bin/tvl-demo-media" --out "$out/media" --file-package | sed 's/^/  /'
cp -R "$out/media/$model" "$state"

# Ends the process whose id the named variable holds, once.
stop_process() {
  local -n pid=$1
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
printer_pid=""
stop_printer() { stop_process printer_pid; }
trap stop_printer EXIT
trap 'exit 130' INT TERM
# --exit-on-eof: should this script die without its trap, the printer ends
# with it when its standard input closes.
coproc PRINTER { exec "$bin/tvl-printer-sim" --state "$state" --exit-on-eof --verbose 2>"$out/printer.log"; }
printer_pid=$PRINTER_PID
if ! read -r -t 30 port <&"${PRINTER[0]}" || ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "demo: the printer simulator did not start:" >&2
  cat "$out/printer.log" >&2
  exit 1
fi
# The program reaches the printer on the transport's port setting.
mkdir -p "$TVL_MACHINE_CONFIG_DIR"
printf '[Software\\Oxlen\\Tavolin\\Transport]\nPort=dword:%s\n' "$port" >"$TVL_MACHINE_CONFIG_DIR/machine.ini"
echo "demo: printer $model simulated on $address port $port, state folder $state"

# The printer's database index, one media a line in its order: the id
# attribute of each papertype_info element and its checksum, which changes
# when the media is updated.
media_entries() {
  local index="$state/media/pop_header.xml"
  [ -r "$index" ] || { echo "demo: no index $index" >&2; return 1; }
  local tag='<([A-Za-z_][A-Za-z0-9_.-]*:)?'
  tr -d '\r\n' <"$index" | sed -E "s/${tag}papertype_info[[:space:]]/\n&/g" |
    sed -nE "s/^${tag}papertype_info[^>]*[[:space:]]id=[\"']([^\"']*)[\"'].*${tag}checksum>([^<]*)<.*/\2 \4/p"
}
ids() { cut -d' ' -f1 <<<"$1" | sed '/^$/d'; }

# Ids of the first list that the second lacks.
missing_from() { grep -vxF -f <(printf '%s\n' "$2") <<<"$1" || true; }
count() { [ -z "$1" ] && echo 0 || wc -l <<<"$1"; }

# What qunptvl's exit codes say, for the summary.
exit_meaning() {
  case "$1" in
    0) echo "done" ;;
    1) echo "command line incomplete" ;;
    2) echo "add failed" ;;
    3) echo "backup failed" ;;
    4) echo "restore failed" ;;
    5) echo "printer not supported" ;;
    6) echo "English language library missing" ;;
    7) echo "another Tavolin is running" ;;
    8) echo "cannot start" ;;
    9) echo "a printer operation refused" ;;
    10) echo "file unreadable" ;;
    11) echo "checksum failed" ;;
    13) echo "delete failed" ;;
    14) echo "delete refused: it would remove every media" ;;
    15) echo "delete refused: no shown media would remain" ;;
    16) echo "some media are protected" ;;
    17) echo "a calibrated media was spared" ;;
    *) echo "unexpected" ;;
  esac
}

results=()
failed=0
step_number=0
# A step's media: the printer's media before and after it; added, removed
# and updated (held before and after, with another checksum) ids.
step() {
  local title=$1 operation=$2 file=$3 expected=${4:-0}
  step_number=$((step_number + 1))
  log="$out/logs/$step_number-${operation#/}.log"
  echo
  echo "== $step_number. $title ($operation) =="
  echo "   qunptvl -s $operation -e ${file#"$out/"} -g ${log#"$out/"} -d $device -i $address"
  problems=()
  local entries_before entries_after
  entries_before=$(media_entries) || problems+=("printer's index unreadable before")
  code=0
  "$bin/qunptvl" -s "$operation" -e "$file" -g "$log" -d "$device" -i "$address" || code=$?
  entries_after=$(media_entries) || problems+=("printer's index unreadable after")
  before=$(ids "$entries_before")
  after=$(ids "$entries_after")
  [ "$code" = "$expected" ] || problems+=("exit code $code")
  echo "   exit code: $code ($(exit_meaning "$code"))"
  if [ -s "$log" ]; then
    echo "   result log ${log#"$out/"} (paths shortened):"
    local lines
    lines=$(tr -d '\r' <"$log" | sed "s|$out/||g; s|$bin/||g")
    head -n 12 <<<"$lines" | sed 's/^/     /'
    local total
    total=$(count "$lines")
    [ "$total" -le 12 ] || echo "     ... $((total - 12)) more lines"
  else
    echo "   result log: none written"
    problems+=("no result log")
  fi
  added=$(missing_from "$after" "$before")
  removed=$(missing_from "$before" "$after")
  updated=$(ids "$(missing_from "$entries_after" "$entries_before")")
  updated=$(missing_from "$updated" "$added")
  echo "   printer media: $(count "$before") before, $(count "$after") after" \
    "($(count "$added") added, $(count "$updated") updated, $(count "$removed") removed)"
}
# A media's name as the step's result log gives it (id,name,...), else its id.
media_name() {
  local name
  name=$({ tr -d '\r' <"$log" | grep -F "$1," || true; } | head -n 1 | cut -d, -f2)
  echo "${name:-$1}"
}
finish_step() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "   => passed"
    results+=("passed  $step_number. $1")
  else
    failed=1
    local reason
    reason=$(IFS=';'; echo "${problems[*]}" | sed 's/;/; /g')
    echo "   => FAILED: $reason"
    results+=("FAILED  $step_number. $1: $reason")
  fi
}
log_has() { [ -f "$log" ] && tr -d '\r' <"$log" | grep -q "$1"; }

step "back up the printer" /backup "$backup"
at_backup=$after
[ -s "$backup" ] || problems+=("no backup file")
log_has ",backup_ok," || problems+=("no backup_ok line")
[ -z "$added$removed" ] || problems+=("the printer's media changed")
finish_step "backup"

step "add the media of the maker's package" /add "$package"
for id in $added; do echo "     added: $(media_name "$id")"; done
for id in $updated; do echo "     updated: $(media_name "$id")"; done
[ -n "$added" ] || problems+=("no media added")
[ -z "$removed" ] || problems+=("media removed")
log_has ",add_ng" && problems+=("add_ng in the log")
finish_step "add"

# The checksum step reads a database header file, not the printer: here a
# copy of the printer's, taken from the simulator's state folder.
header="$out/pop_header.xml"
# Without it the step fails as the program reports a missing file.
cp "$state/media/pop_header.xml" "$header" || rm -f "$header"
step "checksum of a copy of the printer's database header file" /checksum "$header"
echo "   (the program read ${header#"$out/"}, copied from the printer's state folder: media/pop_header.xml)"
log_has ",checksum_ok," || problems+=("no checksum_ok line")
finish_step "checksum"

request="$out/delete_request.xml"
cat >"$request" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<delete_request>
  <item>
    <delete_papertype>$delete_id</delete_papertype>
    <delete_papername>$delete_name</delete_papername>
  </item>
  <item>
    <delete_papertype>$calibrated_id</delete_papertype>
    <delete_papername>$calibrated_name</delete_papername>
  </item>
</delete_request>
XML
# Exit code 17: the calibrated media was spared, the other one deleted.
step "delete \"$delete_name\" and the calibrated \"$calibrated_name\"" /delete "$request" 17
grep -qxF "$delete_id" <<<"$before" || problems+=("the printer did not hold $delete_name")
grep -qxF "$delete_id" <<<"$after" && problems+=("the printer still holds $delete_name")
grep -qxF "$calibrated_id" <<<"$after" || problems+=("the calibrated media was deleted")
[ -z "$(grep -vxF "$delete_id" <<<"$removed")" ] || problems+=("other media removed")
echo "   spared: $calibrated_name (the printer's common calibration ran on it)"
[ -z "$added" ] || problems+=("media added")
finish_step "delete"

step "restore the backup" /restore "$backup"
if [ "$(sort <<<"$after")" != "$(sort <<<"$at_backup")" ]; then
  problems+=("the printer's media differ from the backup's")
elif [ "$after" != "$at_backup" ]; then
  problems+=("the printer's media are not in the backup's order")
fi
log_has ",restore_ng" && problems+=("restore_ng in the log")
finish_step "restore"

stop_printer
echo
echo "demo: summary"
printf '  %s\n' "${results[@]}"
echo "demo: the result logs, the backup, the delete request, the printer's state folder and its"
echo "      log of exchanges (printer.log) are in $out"
[ "$gui" = 1 ] || exit "$failed"

echo
if [ -z "$display$wayland_display" ]; then
  walkthrough="$bin/walkthrough_tests"
  if [ ! -x "$walkthrough" ]; then
    echo "demo: no display, and the walkthrough of the windows is not built ($walkthrough)"
    exit "$failed"
  fi
  echo "demo: no display (DISPLAY, WAYLAND_DISPLAY): the walkthrough of the windows runs offscreen"
  build_abs=$(cd "$build" && pwd)
  # As every test, with the search's loopback guard on.
  if TVL_SOURCE_DIR=$(pwd) TVL_BINARY_DIR=$build_abs TVL_LOOPBACK_ONLY=1 QT_QPA_PLATFORM=offscreen \
    "$walkthrough" --gtest_brief=1 >"$out/walkthrough.log" 2>&1; then
    echo "demo: the walkthrough passed; its pictures are in $build_abs/screens/walkthrough"
  else
    echo "demo: the walkthrough FAILED (log: $out/walkthrough.log); its pictures so far are in" \
      "$build_abs/screens/walkthrough"
    failed=1
  fi
  exit "$failed"
fi
[ -n "$display" ] && export DISPLAY="$display"
[ -n "$wayland_display" ] && export WAYLAND_DISPLAY="$wayland_display"
[ -n "$qpa_platform" ] && export QT_QPA_PLATFORM="$qpa_platform"

# The windows: the demo's set-up (its printers, their search agents, the
# maker's package filed, settings and folders of their own), shared with the
# walkthrough of the windows, so the batch road's results stay as they are.
gui_dir="$out/windows"
setup_pid=""
stop_setup() { stop_process setup_pid; }
trap stop_setup EXIT
# setpriv: the set-up (and with it the printers) ends when this script dies
# without its trap.
bound_to_script=()
command -v setpriv >/dev/null && bound_to_script=(setpriv --pdeathsig TERM)
coproc SETUP { exec "${bound_to_script[@]}" scripts/demo_setup.sh --build-dir "$build" --folder "$gui_dir"; }
setup_pid=$SETUP_PID
ready=0
while IFS= read -r -t 300 line <&"${SETUP[0]}"; do
  if [ "$line" = ready ]; then
    ready=1
    break
  fi
  echo "$line"
done
if [ "$ready" = 0 ]; then
  echo "demo: the printers of the windows could not be set up" >&2
  exit 1
fi
while IFS= read -r entry; do export "${entry?}"; done <"$gui_dir/environment"

# The program grants itself mode 1 when its companion library lies beside
# it. Mode 0 runs it from a folder of links to the build's files that leaves
# the companion out; the program itself is linked hard (or copied), as it
# takes its folder from its own file.
program="$bin/qunptvl"
companion="$bin/libqunptvl.so"
if [ "$mode" = 1 ] && [ ! -e "$companion" ]; then
  echo "demo: this build has no companion library (TVL_COMPANION=OFF): the windows run in mode 0"
  mode=0
elif [ "$mode" = 0 ] && [ -e "$companion" ]; then
  folder="$gui_dir/program-mode0"
  mkdir -p "$folder"
  for file in "$bin"/*; do
    [ -e "$file" ] || continue
    case "${file##*/}" in qunptvl | "${companion##*/}") continue ;; esac
    ln -s "$file" "$folder/${file##*/}"
  done
  ln "$program" "$folder/qunptvl" 2>/dev/null || cp "$program" "$folder/qunptvl"
  program="$folder/qunptvl"
fi
[ "$mode" = 1 ] && edition="mode 1, with the colour-matching wizard" || edition="mode 0"
echo "demo: qunptvl opens on the simulated printers in $edition (settings and data in $gui_dir);" \
  "close it to end the demo"
code=0
"$program" || code=$?
stop_setup
if [ "$code" = 0 ]; then
  echo "demo: qunptvl ended with exit code 0"
else
  echo "demo: the windows FAILED: qunptvl ended with exit code $code ($(exit_meaning "$code"))" >&2
  failed=1
fi
exit "$failed"
