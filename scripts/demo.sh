#!/usr/bin/env bash
# The main job on the embedded default: builds Tavolin and runs the batch
# operations an operator runs against a printer, here the printer simulator.
# Until the batch mode of qunptvl exists it runs the furthest step that
# works, the service libraries against the simulated printer, and says what
# is still missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ -x build/bin/qunptvl ] && [ -x scripts/demo-run.sh ]; then
  exec scripts/demo-run.sh
fi

echo "demo: the print, maintenance and media libraries against the printer simulator (tvl-printer-sim):"
status=0
ctest --test-dir build -R 'SimTest\.' --output-on-failure || status=$?
cat <<'MSG'
demo: still missing for the main job: the printer-media operations behind
  qunptvl's batch mode (its command line, result log and "/checksum" work;
  backup, restore, add and delete do not reach the printer yet) and the
  windows. The demo media set is built (scripts/demo_printer.sh starts a
  printer on it). Everything built so far is tested by scripts/test.sh.
MSG
exit "$status"
