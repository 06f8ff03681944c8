#!/usr/bin/env bash
# Tries the program without an instrument: starts the simulator as a meter on
# port 3 at 9600 baud with a generated archive, then the program, which finds
# it through ORVIK_PORT_DIR. Extra arguments go to the simulator (see
# `orvik-sim --help`), e.g. --speed-index 3 --wide --generate 3:50:1000 --paced,
# or --device lvtk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target orvik orvik-sim -j"$(nproc)"

ports=$(mktemp -d)
sim=""
cleanup() {
  if [[ -n $sim ]]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$ports"
}
trap cleanup EXIT
"$root/build/tools/sim/orvik-sim" --port-dir "$ports" --port 3 --speed-index 1 --generate 2:10:2000 \
  --ready-file "$ports/ready" "$@" &
sim=$!
for _ in $(seq 100); do [[ -e $ports/ready ]] && break; sleep 0.05; done
[[ -e $ports/ready ]] || { echo "the simulator did not start" >&2; exit 1; }

ORVIK_PORT_DIR="$ports" "$root/build/src/app/orvik"
