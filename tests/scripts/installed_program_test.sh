#!/usr/bin/env bash
# The installed program: `cmake --install` of this build into a fresh prefix
# (with a space in its path), then the installed qunptvl on its own, with
# nothing of the build tree in reach:
# - the layout: the command in bin/ is a link into the one private folder
#   that holds the program, its libraries, texts, templates, charts and
#   icons; no installed binary looks for libraries in the build tree; the
#   desktop entry names the installed program and its icon is installed
#   (checked with desktop-file-validate when it is there);
# - the batch checksum of the printer's database header file against the
#   installed printer simulator on loopback;
# - the main window's offscreen start on that printer: the program stays up
#   and reads the printer's media, with no error box on the way.
#   installed_program_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tvl-installed.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installed program: $1" >&2
  shift
  for file in "$@"; do
    [ -f "$file" ] && { echo "  -- ${file#"$work/"}:" >&2; tail -n 40 "$file" | sed 's/^/  | /' >&2; }
  done
  exit 1
}

prefix="$work/install root/usr"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed" "$work/install.log"

private="$prefix/lib/tavolin"
program="$prefix/bin/qunptvl"
[ -L "$program" ] || fail "bin/qunptvl is not a link"
[ "$(readlink -f "$program")" = "$(readlink -f "$private/qunptvl")" ] || fail "bin/qunptvl does not lead to lib/tavolin/qunptvl"
for file in qunptvl qunpdrvutl libqunbclMedia.so libqunbclPrint.so libqunbclMaintenance.so libqunbclDevice.so \
  libqunbclPDiscovery.so libqunbclmorlet.so libqunbclxmlpxd.so libqunbclLogger.so libqunbcladmutil.so libqunidsd.so \
  libqunmpu.so libqunmpu2.so libulvogen.so libquneGlissor.so libmetrova4i.so texts/ENU.txt icons/tavolin.svg \
  tvl_xml/1-StartJob.xml Default.tif DEFAULT_CHART.tif chart/CC_CHART_RGB729_0.tif; do
  [ -e "$private/$file" ] || fail "lib/tavolin/$file is not installed"
done
# Libraries the tests build for themselves stay out of the installation.
if ls "$private" | grep -q -e _stub_ -e sample_module; then fail "test libraries are installed"; fi
for binary in "$private"/qunptvl "$private"/qunpdrvutl "$private"/*.so; do
  runpath=$(readelf -d "$binary" | sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "${binary#"$prefix/"} has the library path '$runpath', not \$ORIGIN"
done
LD_LIBRARY_PATH="" ldd "$private/qunptvl" >"$work/ldd.txt" 2>&1 || fail "ldd failed" "$work/ldd.txt"
if grep -q "not found" "$work/ldd.txt"; then fail "the program misses libraries" "$work/ldd.txt"; fi
if grep -qF "$build" "$work/ldd.txt"; then fail "the program loads libraries of the build tree" "$work/ldd.txt"; fi

entry="$prefix/share/applications/tavolin.desktop"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/scalable/apps/tavolin.svg" ] || fail "no icon for the desktop entry"
grep -qxF "Icon=tavolin" "$entry" || fail "the desktop entry names another icon" "$entry"
grep -qxF "TryExec=$program" "$entry" || fail "the desktop entry does not name the installed program" "$entry"
grep -qxF "Exec=\"$program\"" "$entry" || fail "the desktop entry's command is not the quoted program path" "$entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate refused the entry" "$work/validate.log"
fi

# A machine of the run's own; the build tree's programs are out of reach
# (PATH), and the installed program resolves its folder through the link.
export TVL_MACHINE_CONFIG_DIR="$work/settings/machine" TVL_CONFIG_HOME="$work/settings/user"
export TVL_USER_DATA_DIR="$work/data/user" TVL_COMMON_DATA_DIR="$work/data/common" TMPDIR="$work/tmp"
export TVL_LOCK_DIR="$work/locks" TVL_STATE_DIR="$work/state"
mkdir -p "$TVL_MACHINE_CONFIG_DIR" "$TMPDIR" "$TVL_LOCK_DIR"
export PATH="$prefix/bin:/usr/bin:/bin"
unset LD_LIBRARY_PATH

model=WQ-4400
"$build/bin/tvl-demo-media" --out "$work/media" >"$work/media.log" 2>&1 || fail "the demo media set was not written" "$work/media.log"
cp -R "$work/media/$model" "$work/printer"
exec {printer_out}< <(exec tvl-printer-sim --state "$work/printer" --verbose 2>"$work/printer.log")
pids+=($!)
read -r -t 30 port <&"$printer_out" && [[ "$port" =~ ^[0-9]+$ ]] || fail "the simulator did not start" "$work/printer.log"
printf '[Software\\Oxlen\\Tavolin\\Transport]\nPort=dword:%s\n' "$port" >"$TVL_MACHINE_CONFIG_DIR/machine.ini"

cp "$work/printer/media/pop_header.xml" "$work/pop_header.xml"
code=0
env -u DISPLAY -u WAYLAND_DISPLAY qunptvl -s /checksum -e "$work/pop_header.xml" -g "$work/checksum.log" \
  -d "$model" -i 127.0.0.1 >"$work/checksum.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "the checksum ended with exit code $code" "$work/checksum.out" "$work/checksum.log"
grep -q ",checksum_ok," "$work/checksum.log" || fail "no checksum_ok line" "$work/checksum.log"

# The main window on the printer, which the program finds at its address by
# SNMP: an agent of the run's own answers for it. Its start reads the
# printer's media; an error on the way opens a box, which the program's log
# of its boxes shows.
snmpd=$(command -v snmpd || { [ -x /usr/sbin/snmpd ] && echo /usr/sbin/snmpd; } || true)
if [ -z "$snmpd" ]; then
  echo "installed program: checksum passed; snmpd is not installed, so the main window's start is not tried"
  exit 0
fi
snmp_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
serial=$(sed -nE 's/^serial=(.*)$/\1/p' "$work/printer/model.ini" | head -n 1)
name=$(sed -nE 's/^name=(.*)$/\1/p' "$work/printer/model.ini" | head -n 1)
mkdir -p "$work/snmp"
cat >"$work/snmp/snmpd.conf" <<CONF
agentaddress udp:127.0.0.1:$snmp_port
rocommunity public 127.0.0.1
override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str "$name"
override .1.3.6.1.2.1.43.5.1.1.17.1 octet_str "$serial"
override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str "MFG:Oxlen;CMD:ULVO;MDL:$model;CLS:PRINTER;PSE:$serial;"
[snmp] persistentDir $work/snmp
CONF
env SNMP_PERSISTENT_DIR="$work/snmp" SNMPCONFPATH="$work/snmp" MIBS= \
  "$snmpd" -f -C -c "$work/snmp/snmpd.conf" -Lf "$work/snmp/snmpd.log" -I override,vacm_conf,snmpv3mibs \
  </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -qs "NET-SNMP version" "$work/snmp/snmpd.log" && break; sleep 0.1; done
printf '[Software\\Oxlen\\Tavolin\\Discovery]\nPort=dword:%s\nIPv4Targets=sz:127.0.0.1\nIPv6Targets=sz:\n' \
  "$snmp_port" >>"$TVL_MACHINE_CONFIG_DIR/machine.ini"
printf '[TVL]\nfile_version=3.0.0.0\napp_log_level=ewi\napp_log_name=qunptvl.log\napp_log_path=%s\napp_log_max_size=1000000\napp_log_rotate_mode=0\n' \
  "$work/applog" >"$private/qunptvl.ini"
mkdir -m 700 -p "$work/runtime"
reads_before=$(grep -c "media/ReceiveData" "$work/printer.log" || true)
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" qunptvl -d "$model" -i 127.0.0.1 >"$work/window.out" 2>&1 &
window=$!
pids+=("$window")
read_media=0
for _ in $(seq 1 300); do
  kill -0 "$window" 2>/dev/null || break
  if [ "$(grep -c "media/ReceiveData" "$work/printer.log" || true)" -gt "$reads_before" ]; then
    read_media=1
    break
  fi
  sleep 0.1
done
sleep 1
# The log is UTF-16.
boxes=$(cat "$work/applog"/* 2>/dev/null | tr -d '\0' | grep "message box" || true)
kill -0 "$window" 2>/dev/null || fail "the main window's program ended at start" "$work/window.out"
[ "$read_media" = 1 ] || fail "the main window did not read the printer's media: ${boxes:-no box shown}" \
  "$work/window.out" "$work/printer.log"
[ -z "$boxes" ] || fail "the start showed a box: $boxes"
echo "installed program: installed into $prefix; the checksum and the main window's start ran there"
