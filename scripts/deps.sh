#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo and the tests need.
# Does nothing (quickly) when they are all present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache lld
  # product libraries
  libxml2-dev libcurl4-openssl-dev libssl-dev libsnmp-dev libcups2-dev
  libacl1-dev libsecret-1-dev qt6-base-dev libtiff-dev libfmt-dev
  # the ICC profile check (lcms2) and the check of JPEG images for damage
  liblcms2-dev libjpeg-dev
  # the windows' own SVG icons (Qt's SVG image and icon plugins), and the
  # fixed font of the window tests and screens
  libqt6svg6 fonts-dejavu-core
  # a font with Japanese, Chinese and Korean glyphs for test-print captions
  fonts-wqy-zenhei
  # tests, benchmarks and their outside oracles
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev python3
  libxml2-utils tar util-linux acl libtiff-tools openssl imagemagick
  snmpd snmp tinyproxy argyll-ref locales tzdata
  # the checks of the installed desktop entries and file types (xdg-mime,
  # which asks GLib's gio for a file's type)
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  # a private print scheduler and its admin tools for the print-queue tests
  cups-daemon cups-client
  # the downloader benchmark's reference
  curl
  # fuzzing (clang with libFuzzer)
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root or sudo to install packages" >&2; exit 1; }
  sudo="sudo"
fi

# Installing a daemon package (snmpd, tinyproxy, cups-daemon) must not start the daemon:
# the tests start their own on loopback. (TVL_POLICY_RC moves the file for
# the test of this script.)
policy=${TVL_POLICY_RC:-/usr/sbin/policy-rc.d}
added_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  added_policy=1
fi
# The trap's own status must never become the script's: with a policy file
# that was already there, a bare `[ … ] && …` would end the run with 1.
cleanup() {
  if [ "$added_policy" = 1 ]; then $sudo rm -f "$policy" || true; fi
  return 0
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/tvl-deps.log 2>&1; then
  $sudo apt-get update -q >>/tmp/tvl-deps.log 2>&1
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/tvl-deps.log 2>&1 || {
    tail -20 /tmp/tvl-deps.log >&2
    exit 1
  }
fi
echo "deps: done"
