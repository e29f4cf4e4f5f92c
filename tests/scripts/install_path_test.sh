#!/usr/bin/env bash
# scripts/test.sh right after scripts/deps.sh installed a package, on a
# machine that already has a policy-rc.d (as Debian container images do):
# the run must go on to build and test, not end with the install. The
# package tools are stand-ins (one package reported missing, an apt-get that
# records its call), and the build is the tree under test, already built, so
# the run builds nothing; the test selection matches no test.
#   install_path_test.sh <source folder> <build folder>
set -euo pipefail
source=$1
build=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="$work/bin"
mkdir -p "$tools"
missing=tzdata
cat >"$tools/dpkg-query" <<SH
#!/bin/sh
for last; do :; done
[ "\$last" = "$missing" ] && echo not-installed || echo installed
SH
cat >"$tools/apt-get" <<SH
#!/bin/sh
echo "\$*" >>"$work/apt-get.calls"
SH
# Not root: the install goes through sudo, which here only runs the command.
cat >"$tools/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
chmod +x "$tools"/*
printf '#!/bin/sh\nexit 101\n' >"$work/policy-rc.d"
chmod 755 "$work/policy-rc.d"

status=0
PATH="$tools:$PATH" TVL_POLICY_RC="$work/policy-rc.d" \
  "$source/scripts/test.sh" --build-dir "$build" -R '^no test has this name$' >"$work/out" 2>&1 || status=$?
fail() {
  echo "install path: $1" >&2
  sed 's/^/  | /' "$work/out" >&2
  exit 1
}
[ "$status" = 0 ] || fail "scripts/test.sh ended with $status"
grep -q "^deps: installing $missing\$" "$work/out" || fail "the missing package was not installed"
grep -q "^deps: done\$" "$work/out" || fail "the install did not finish"
grep -q "install .*$missing" "$work/apt-get.calls" || fail "apt-get was not asked for $missing"
grep -q "No tests were found" "$work/out" || fail "the tests were not reached"
[ -x "$work/policy-rc.d" ] || fail "the policy file that was there before is gone"
echo "install path: scripts/test.sh installed $missing, built and ran the test selection"
