#!/usr/bin/env bash
# Builds the program and starts it. Run it from the folder where the working
# files should go (the program keeps them in its current directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target orvik -j"$(nproc)"
exec "$root/build/src/app/orvik" "$@"
