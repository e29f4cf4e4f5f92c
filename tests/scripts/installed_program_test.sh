#!/usr/bin/env bash
# The installed program: `cmake --install --strip` of this build into a fresh
# prefix (with a space in its path), then the installed qunptvl on its own,
# with nothing of the build tree in reach:
# - the layout: only the product is installed: the command in bin/ is a link
#   into the one private folder that holds the program, its libraries,
#   texts, templates, charts and icons; the printer simulator and the other
#   test tools stay in the build tree; no installed binary keeps its debug
#   information or looks for libraries in the build tree;
# - the desktop: the menu entry and the entry that opens media packages and
#   backups pass desktop-file-validate; the file types of ".am1x" and ".amb"
#   are known and open with the program as `-s /media-add -e <file>`
#   (xdg-mime, against the prefix's own databases); the icon is there in
#   the PNG sizes menus ask for;
# - the batch checksum of the printer's database header file against the
#   build tree's printer simulator on loopback;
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
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 || fail "cmake --install failed" "$work/install.log"

private="$prefix/lib/tavolin"
program="$prefix/bin/qunptvl"
[ -L "$program" ] || fail "bin/qunptvl is not a link"
[ "$(readlink -f "$program")" = "$(readlink -f "$private/qunptvl")" ] || fail "bin/qunptvl does not lead to lib/tavolin/qunptvl"
# The windows' library is loaded at run time, the companion library (when
# the build has it) found beside the program: ldd sees neither.
libraries=(libqunptvlwindows.so)
grep -q '^TVL_COMPANION:BOOL=ON$' "$build/CMakeCache.txt" && libraries+=(libqunptvl.so)
for file in "${libraries[@]}" qunptvl qunpdrvutl libqunbclMedia.so libqunbclPrint.so libqunbclMaintenance.so libqunbclDevice.so \
  libqunbclPDiscovery.so libqunbclmorlet.so libqunbclxmlpxd.so libqunbclLogger.so libqunbcladmutil.so libqunidsd.so \
  libqunmpu.so libqunmpu2.so libulvogen.so libquneGlissor.so libmetrova4i.so texts/ENU.txt icons/tavolin.svg \
  tvl_xml/1-StartJob.xml Default.tif DEFAULT_CHART.tif chart/CC_CHART_RGB729_0.tif; do
  [ -e "$private/$file" ] || fail "lib/tavolin/$file is not installed"
done
# Only the product: the command, the private folder, and what the desktop
# reads (entries, file types with the databases made of them, icons).
[ "$(ls "$prefix/bin")" = qunptvl ] || fail "bin/ holds more than the program: $(ls "$prefix/bin" | tr '\n' ' ')"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | grep -v -E \
  -e '^bin/qunptvl$' -e '^lib/tavolin/' -e '^share/applications/' -e '^share/mime/' -e '^share/icons/hicolor/' \
  >"$work/stray.txt" && fail "files outside the product's places are installed" "$work/stray.txt"
if (cd "$prefix" && find . -name 'tvl-*' -o -name '*_stub_*' -o -name '*sample_module*') | grep -q .; then
  fail "test tools or test libraries are installed"
fi
for binary in "$private"/qunptvl "$private"/qunpdrvutl "$private"/*.so; do
  runpath=$(readelf -d "$binary" | sed -nE 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "${binary#"$prefix/"} has the library path '$runpath', not \$ORIGIN"
  if readelf -S "$binary" | grep -q -e '\.debug_info' -e '\.symtab'; then
    fail "${binary#"$prefix/"} is installed with its debug information (--strip)"
  fi
done
LD_LIBRARY_PATH="" ldd "$private/qunptvl" >"$work/ldd.txt" 2>&1 || fail "ldd failed" "$work/ldd.txt"
if grep -q "not found" "$work/ldd.txt"; then fail "the program misses libraries" "$work/ldd.txt"; fi
if grep -qF "$build" "$work/ldd.txt"; then fail "the program loads libraries of the build tree" "$work/ldd.txt"; fi

# The desktop entries, checked as a desktop reads them from this prefix alone.
applications="$prefix/share/applications"
entry="$applications/tavolin.desktop"
opener="$applications/tavolin-media-file.desktop"
for file in "$entry" "$opener"; do
  [ -f "$file" ] || fail "no desktop entry ${file#"$prefix/"}"
  desktop-file-validate "$file" >"$work/validate.log" 2>&1 || fail "desktop-file-validate refused ${file##*/}" "$work/validate.log"
  grep -qxF "Icon=tavolin" "$file" || fail "${file##*/} names another icon" "$file"
  grep -qxF "TryExec=$program" "$file" || fail "${file##*/} does not name the installed program" "$file"
done
# The menu starts the main window; a file opens as the program's launch
# modes for a package or a backup read it.
grep -qxF "Exec=\"$program\"" "$entry" || fail "the menu entry's command is not the quoted program path" "$entry"
grep -qxF "Exec=\"$program\" -s /media-add -e %f" "$opener" || fail "the file entry does not pass the file with -e" "$opener"
[ -f "$prefix/share/icons/hicolor/scalable/apps/tavolin.svg" ] || fail "no SVG icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/tavolin.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  dimensions=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "no PNG")' "$png")
  [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dimensions"
done
# xdg-mime splits its folder lists at blanks: the prefix's share folder is
# reached through a link without one.
ln -s "$prefix/share" "$work/share"
xdg_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
  XDG_DATA_HOME="$work/xdg/data" XDG_DATA_DIRS="$work/share" XDG_CONFIG_HOME="$work/xdg/config"
  XDG_CONFIG_DIRS="$work/xdg/config-dirs" HOME="$work/xdg/home")
mkdir -p "$work/xdg/data" "$work/xdg/config" "$work/xdg/config-dirs" "$work/xdg/home"
# Packages and backups are binary through and through (their bytes are
# transformed); an empty file would pass for text.
head -c 512 /dev/urandom >"$work/sample.am1x"
head -c 512 /dev/urandom >"$work/sample.AMB"
for case in "application/x-oxlen-media-package sample.am1x" "application/x-oxlen-media-backup sample.AMB"; do
  read -r type file <<<"$case"
  handler=$("${xdg_env[@]}" xdg-mime query default "$type" 2>&1) || true
  [ "$handler" = tavolin-media-file.desktop ] || fail "xdg-mime opens $type with '$handler'"
  # The type of a file by its name, as GLib (and so the desktop's file
  # manager) finds it in the prefix's MIME database.
  found=$("${xdg_env[@]}" XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/$file" 2>&1) || true
  [ "$found" = "$type" ] || fail "$file is of the type '$found', not $type"
done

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
exec {printer_out}< <(exec "$build/bin/tvl-printer-sim" --state "$work/printer" --verbose 2>"$work/printer.log")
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
