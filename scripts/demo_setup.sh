#!/usr/bin/env bash
# The demo's printers and settings, on which scripts/demo.sh opens the
# windows and the walkthrough of the windows (tests/walkthrough) runs, so
# that both see the same:
#   scripts/demo_setup.sh --build-dir DIR --folder DIR
# It writes the demo media set into FOLDER/media, files the maker's package
# in the package store of the run's own settings, simulates on loopback a
# printer for each model of the demo set and a second printer of the
# package's model (so an add can go to further printers of the model), each
# on an address of its own (127.0.0.1, 127.0.0.2, ...) and each answering a
# search through an SNMP agent of its own, and writes the program's settings
# for them. The program's settings, data, temporary, lock and runtime
# folders are the run's own, so a Tavolin running elsewhere on the machine
# neither sees nor blocks it. These files in FOLDER tell how to use it:
#   environment   NAME=value a line: what the program runs with
#   printer-list  a printer a line: name model address serial state-folder
#   package       the path of the maker's package (filed in the store)
#   measurements  the folder of the colour chart's measurement files
#                 (chart-source.txt, chart-destination.txt) that the
#                 colour-matching wizard takes
# The search stays on loopback: it asks only the printers' addresses and no
# IPv6 address, and the maker's download service is a closed port on
# loopback. The script says what it started, writes the line "ready", and
# keeps the printers until it gets SIGTERM, SIGINT or SIGHUP; the printers
# end with it. Exit code 1 when the set-up failed, 2 on wrong use.
set -euo pipefail
cd "$(dirname "$0")/.."

build=""
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
    --folder) folder=${2:?--folder needs a folder}; shift ;;
    *) echo "demo_setup: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$build" ] && [ -n "$folder" ] || { echo "usage: demo_setup.sh --build-dir DIR --folder DIR" >&2; exit 2; }
bin=$(cd "$build/bin" && pwd)
for program in tvl-printer-sim tvl-demo-media; do
  [ -x "$bin/$program" ] || { echo "demo_setup: $bin/$program is not built" >&2; exit 2; }
done
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

export TVL_MACHINE_CONFIG_DIR="$folder/settings/machine" TVL_CONFIG_HOME="$folder/settings/user"
export TVL_USER_DATA_DIR="$folder/data/user" TVL_COMMON_DATA_DIR="$folder/data/common"
export TVL_LOCK_DIR="$folder/locks" XDG_RUNTIME_DIR="$folder/runtime" TMPDIR="$folder/tmp"
export TVL_STATE_DIR="$folder/state"
mkdir -p "$TVL_MACHINE_CONFIG_DIR" "$TVL_CONFIG_HOME" "$TVL_USER_DATA_DIR" "$TVL_COMMON_DATA_DIR" \
  "$TVL_LOCK_DIR" "$TMPDIR" "$folder/logs" "$folder/printers"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

pids=()
sleeper=""
stop_all() {
  local pid
  [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap stop_all EXIT
trap 'exit 0' TERM INT HUP

description=sim/demo_media/demo_media.ini
"$bin/tvl-demo-media" --out "$folder/media" --file-package >"$folder/logs/demo-media.log" ||
  { cat "$folder/logs/demo-media.log" >&2; echo "demo_setup: the demo media set was not written" >&2; exit 1; }
package_model=$(sed -n '/^\[package\]/,/^\[/ s/^model=//p' "$description")
package_file=$(sed -n '/^\[package\]/,/^\[/ s/^file=//p' "$description")
echo "$folder/media/packages/$package_file" >"$folder/package"
echo "demo: the maker's package $package_file is filed in the program's package store"
echo "$folder/media/measurements" >"$folder/measurements"
echo "demo: the colour chart's measurements for the colour-matching wizard are in $folder/media/measurements"

# name model: every model of the set, then the second printer of the
# package's model.
printers=()
for model in $(sed -nE 's/^\[model ([^]]+)\]$/\1/p' "$description"); do printers+=("$model $model"); done
printers+=("$package_model-2 $package_model")

# The printers' standard input is a pipe this script holds open: should it
# die without its trap, they end with it (--exit-on-eof). The agents get
# SIGTERM when it dies (setpriv --pdeathsig).
mkfifo "$folder/alive"
exec {alive}<>"$folder/alive"
bound_to_script=()
command -v setpriv >/dev/null && bound_to_script=(setpriv --pdeathsig TERM)

# One port for every printer, as the program's transport has one.
port=0
number=0
: >"$folder/printer-list.new"
for entry in "${printers[@]}"; do
  read -r name model <<<"$entry"
  number=$((number + 1))
  address="127.0.0.$number"
  state="$folder/printers/$name"
  cp -R "$folder/media/$model" "$state"
  serial=$(sed -nE 's/^serial=(.*)$/\1/p' "$state/model.ini" | head -n 1)
  if [ "$name" != "$model" ]; then
    # A printer of its own: another serial number (the last digits counted
    # up) and another MAC address.
    digits=$(grep -oE '[0-9]+$' <<<"$serial")
    serial="${serial%"$digits"}$(printf "%0${#digits}d" $((10#$digits + 1)))"
    sed -i -E "s/^serial=.*/serial=$serial/" "$state/model.ini"
  fi
  sed -i -E "s/(mac_address[^>]*>([0-9A-Fa-f]{2}:){5})[0-9A-Fa-f]{2}</\1$(printf %02X $((0x7D + number)))</" \
    "$state/device_capability.xml"
  port_option=()
  [ "$port" != 0 ] && port_option=(--port "$port")
  "$bin/tvl-printer-sim" --state "$state" --bind "$address" "${port_option[@]}" --exit-on-eof \
    <"$folder/alive" {alive}>&- >"$folder/logs/$name.port" 2>"$folder/logs/$name.log" &
  pids+=($!)
  started_port=""
  for _ in $(seq 1 300); do
    read -r started_port <"$folder/logs/$name.port" 2>/dev/null || true
    [ -n "$started_port" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if ! [[ "$started_port" =~ ^[0-9]+$ ]]; then
    echo "demo_setup: the printer $name did not start:" >&2
    cat "$folder/logs/$name.log" >&2
    exit 1
  fi
  port=$started_port
  printf '%s %s %s %s %s\n' "$name" "$model" "$address" "$serial" "$state" >>"$folder/printer-list.new"
  echo "demo: printer $name ($model, serial $serial) simulated on $address port $port"
done

free_port() {
  python3 -c 'import socket, sys; s = socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
# Each printer answers a search through an SNMP agent of its own.
snmpd=$(command -v snmpd || { [ -x /usr/sbin/snmpd ] && echo /usr/sbin/snmpd; } || true)
# The program's search asks with the default community.
community=public
targets=""
snmp_port=$(free_port SOCK_DGRAM)
if [ -n "$snmpd" ]; then
  while read -r name model address serial state; do
    ini="$state/model.ini"
    model_name=$(sed -nE 's/^name=(.*)$/\1/p' "$ini" | head -n 1)
    agent="$folder/snmp/$name"
    mkdir -p "$agent"
    cat >"$agent/snmpd.conf" <<CONF
agentaddress udp:$address:$snmp_port
rocommunity $community 127.0.0.0/8
override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str "$model_name"
override .1.3.6.1.2.1.43.5.1.1.17.1 octet_str "$serial"
override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str "MFG:Oxlen;CMD:ULVO;MDL:$model;CLS:PRINTER;PSE:$serial;"
[snmp] persistentDir $agent
CONF
    "${bound_to_script[@]}" env SNMP_PERSISTENT_DIR="$agent" SNMPCONFPATH="$agent" MIBS= \
      "$snmpd" -f -C -c "$agent/snmpd.conf" -Lf "$agent/snmpd.log" -I override,vacm_conf,snmpv3mibs \
      </dev/null {alive}>&- >/dev/null 2>&1 &
    pids+=($!)
    # Answering, not only started: the program's search asks once.
    answer=""
    for _ in $(seq 1 100); do
      if command -v snmpget >/dev/null; then
        answer=$(env SNMP_PERSISTENT_DIR="$agent" SNMPCONFPATH="$agent" MIBS= snmpget -v2c -c "$community" -Oqv \
          -t 1 -r 0 "$address:$snmp_port" .1.3.6.1.2.1.43.5.1.1.17.1 2>/dev/null | tr -d '"') || true
      elif grep -q "NET-SNMP version" "$agent/snmpd.log" 2>/dev/null; then
        answer=$serial
      fi
      [ "$answer" = "$serial" ] && break
      kill -0 "${pids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$answer" != "$serial" ]; then
      echo "demo_setup: the SNMP agent of $name does not answer:" >&2
      cat "$agent/snmpd.log" >&2 2>/dev/null || true
      exit 1
    fi
    targets="${targets:+$targets,}$address"
  done <"$folder/printer-list.new"
  echo "demo: the printers answer a search through snmpd at port $snmp_port"
else
  echo "demo: snmpd is not installed: the program finds no printer (scripts/deps.sh installs it)"
fi
# The settings: the printers' port, a search of their addresses only, and
# the maker's download service on a port of loopback where nothing listens
# (its downloads fail at once instead of leaving the machine).
download_port=$(free_port SOCK_STREAM)
printf '%s\n' \
  '[Software\Oxlen\Tavolin\Transport]' "Port=dword:$port" \
  '[Software\Oxlen\Tavolin\Discovery]' "Port=dword:$snmp_port" "IPv4Targets=sz:$targets" 'IPv6Targets=sz:' \
  "Community=sz:$community" \
  '[SOFTWARE\Oxlen\Tavolin]' "DownloadHost=sz:127.0.0.1:$download_port" >"$TVL_MACHINE_CONFIG_DIR/machine.ini"

for name in TVL_MACHINE_CONFIG_DIR TVL_CONFIG_HOME TVL_USER_DATA_DIR TVL_COMMON_DATA_DIR TVL_LOCK_DIR \
  TVL_STATE_DIR XDG_RUNTIME_DIR TMPDIR; do
  echo "$name=${!name}"
done >"$folder/environment"
mv "$folder/printer-list.new" "$folder/printer-list"
echo "ready"

# Until told to end: the trap's exit stops the printers.
while :; do
  sleep 3600 &
  sleeper=$!
  wait "$sleeper" || true
done
