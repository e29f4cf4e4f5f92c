#!/usr/bin/env bash
# Starts the printer simulator on the demo media set: a fresh copy of one
# model's state folder (default WQ-4400; the models are the [model ...]
# sections of sim/demo_media/demo_media.ini), so every start begins with the
# same media database. Further arguments go to tvl-printer-sim (see
# sim/README.md); its first output line is the port it listens on. The
# maker's package for the model lies in build/demo_media/packages/.
# Needs a configured build folder (scripts/test.sh or scripts/demo.sh make it).
set -euo pipefail
cd "$(dirname "$0")/.."

model=${1:-WQ-4400}
[ $# -gt 0 ] && shift
cmake --build build --target demo_media tvl-printer-sim >/dev/null
if [ ! -d "build/demo_media/$model" ]; then
  echo "demo_printer: no model $model in build/demo_media" >&2
  exit 2
fi
state=$(mktemp -d "${TMPDIR:-/tmp}/tvl-demo-printer.XXXXXX")
cp -R "build/demo_media/$model/." "$state/"
echo "demo_printer: $model, state folder $state" >&2
exec build/bin/tvl-printer-sim --state "$state" "$@"
