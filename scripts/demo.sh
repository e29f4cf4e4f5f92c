#!/usr/bin/env bash
# The main job on the embedded default: builds Tavolin and runs the batch
# operations an operator runs against a printer, here the printer simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/bin/qunptvl ] || [ ! -x build/bin/tvl-printer-sim ]; then
  cat <<'MSG'
demo: the build works, but the batch road is not complete yet:
  - the printer simulator (tvl-printer-sim) and the batch mode of qunptvl
    are still being built.
What runs today: scripts/test.sh (the platform layer and every finished
library, with their tests).
MSG
  exit 0
fi
exec scripts/demo-run.sh
