#!/usr/bin/env bash
# The main job on the embedded default: what an operator does with qunptvl's
# batch mode, against the printer simulator holding the demo media set.
#   scripts/demo.sh                   install what is missing, build, run the demo
#   scripts/demo.sh --build-dir DIR   run it on the build in DIR (installs and
#                                     builds nothing; the CTest test uses it)
#   --out DIR                         the run's folder (default <build>/demo-run);
#                                     emptied first when it is an earlier run's
#   --no-gui                          the batch road only (CI)
# Steps: back up the printer (/backup), add the media of the maker's package
# (/add), compute the checksum of a copy of the printer's database header
# file (/checksum), delete two media of which the printer spares the
# calibrated one (/delete), restore the backup (/restore). After each: the
# exit code, the result log's lines and the printer's media before and after
# (added, updated, removed), read in the simulator's state folder. Every step
# runs even when one before it failed; the exit code is 1 when any step failed.
# Then, with a display (DISPLAY or WAYLAND_DISPLAY) and without --no-gui, the
# printers of the demo set are simulated on loopback, each answering a search
# through snmpd on an address of its own (127.0.0.1, 127.0.0.2, ...), and
# qunptvl opens on them with the run's own settings folder; the printers stop
# when the program ends. Without a display the walkthrough of the windows
# runs offscreen and the script says where its pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
prepare=1
out=""
gui=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a folder}; prepare=0; shift ;;
    --out) out=${2:?--out needs a folder}; shift ;;
    --no-gui) gui=0 ;;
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
mkdir -p "$out/logs" "$out/tmp"
export TVL_MACHINE_CONFIG_DIR="$out/settings/machine" TVL_CONFIG_HOME="$out/settings/user"
export TVL_USER_DATA_DIR="$out/data/user" TVL_COMMON_DATA_DIR="$out/data/common" TMPDIR="$out/tmp"
# Batch mode needs no display; the windows at the end get it back.
display=${DISPLAY:-}
wayland_display=${WAYLAND_DISPLAY:-}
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

printer_pid=""
stop_printer() {
  if [ -n "$printer_pid" ]; then
    kill "$printer_pid" 2>/dev/null || true
    wait "$printer_pid" 2>/dev/null || true
    printer_pid=""
  fi
}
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
  if TVL_SOURCE_DIR=$(pwd) TVL_BINARY_DIR=$build_abs QT_QPA_PLATFORM=offscreen \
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

# The windows: fresh printers of every model of the demo set, and settings
# of their own, so that the batch road's results stay as they are.
gui_dir="$out/windows"
mkdir -p "$gui_dir/logs" "$gui_dir/tmp"
export TVL_MACHINE_CONFIG_DIR="$gui_dir/settings/machine" TVL_CONFIG_HOME="$gui_dir/settings/user"
export TVL_USER_DATA_DIR="$gui_dir/data/user" TVL_COMMON_DATA_DIR="$gui_dir/data/common" TMPDIR="$gui_dir/tmp"
mkdir -p "$TVL_MACHINE_CONFIG_DIR" "$TVL_CONFIG_HOME"
models=$(sed -nE 's/^\[model ([^]]+)\]$/\1/p' sim/demo_media/demo_media.ini)
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT

# One port for every printer, as the program's transport has one; each
# printer on an address of its own. The printers read their standard input
# from a pipe this script holds open: should the script die without its
# trap, they end with it (--exit-on-eof).
mkfifo "$gui_dir/alive"
exec {alive}<>"$gui_dir/alive"
port=0
number=0
declare -A printer_address
for printer_model in $models; do
  number=$((number + 1))
  address="127.0.0.$number"
  state="$gui_dir/printers/$printer_model"
  mkdir -p "$(dirname "$state")"
  cp -R "$out/media/$printer_model" "$state"
  port_option=()
  [ "$port" != 0 ] && port_option=(--port "$port")
  "$bin/tvl-printer-sim" --state "$state" --bind "$address" "${port_option[@]}" --exit-on-eof \
    <"$gui_dir/alive" >"$gui_dir/logs/$printer_model.port" 2>"$gui_dir/logs/$printer_model.log" &
  pids+=($!)
  started_port=""
  for _ in $(seq 1 300); do
    read -r started_port <"$gui_dir/logs/$printer_model.port" 2>/dev/null || true
    [ -n "$started_port" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if ! [[ "$started_port" =~ ^[0-9]+$ ]]; then
    echo "demo: the printer $printer_model did not start:" >&2
    cat "$gui_dir/logs/$printer_model.log" >&2
    exit 1
  fi
  port=$started_port
  printer_address[$printer_model]=$address
  echo "demo: printer $printer_model simulated on $address port $port"
done

# Each printer answers a search through an SNMP agent of its own.
snmpd=$(command -v snmpd || { [ -x /usr/sbin/snmpd ] && echo /usr/sbin/snmpd; } || true)
# The program's search asks with the default community.
community=public
targets=""
snmp_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if [ -n "$snmpd" ]; then
  for printer_model in $models; do
    address=${printer_address[$printer_model]}
    ini="$gui_dir/printers/$printer_model/model.ini"
    name=$(sed -nE 's/^name=(.*)$/\1/p' "$ini" | head -n 1)
    serial=$(sed -nE 's/^serial=(.*)$/\1/p' "$ini" | head -n 1)
    agent="$gui_dir/snmp/$printer_model"
    mkdir -p "$agent"
    cat >"$agent/snmpd.conf" <<CONF
agentaddress udp:$address:$snmp_port
rocommunity $community 127.0.0.0/8
override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str "$name"
override .1.3.6.1.2.1.43.5.1.1.17.1 octet_str "$serial"
override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str "MFG:Oxlen;CMD:ULVO;MDL:$printer_model;CLS:PRINTER;PSE:$serial;"
[snmp] persistentDir $agent
CONF
    env SNMP_PERSISTENT_DIR="$agent" SNMPCONFPATH="$agent" MIBS= \
      "$snmpd" -f -C -c "$agent/snmpd.conf" -Lf "$agent/snmpd.log" -I override,vacm_conf,snmpv3mibs \
      </dev/null >/dev/null 2>&1 &
    pids+=($!)
    targets="${targets:+$targets,}$address"
  done
  echo "demo: the printers answer a search through snmpd at port $snmp_port"
else
  echo "demo: snmpd is not installed: the program finds no printer (scripts/deps.sh installs it)"
fi
printf '%s\n' \
  '[Software\Oxlen\Tavolin\Transport]' "Port=dword:$port" \
  '[Software\Oxlen\Tavolin\Discovery]' "Port=dword:$snmp_port" "IPv4Targets=sz:$targets" 'IPv6Targets=sz:' \
  "Community=sz:$community" >"$TVL_MACHINE_CONFIG_DIR/machine.ini"

echo "demo: qunptvl opens on the simulated printers (settings and data in $gui_dir); close it to end the demo"
code=0
"$bin/qunptvl" || code=$?
stop_all
echo "demo: qunptvl ended with exit code $code"
exit "$failed"
