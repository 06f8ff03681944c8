#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build of the core under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$SECONDS

"$root/scripts/setup.sh" test
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" -j"$jobs" --output-on-failure

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=ON -DORVIK_BUILD_TESTS=ON \
  -DORVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
  ctest --test-dir "$root/build-asan" -j"$jobs" --output-on-failure

if [[ -x $root/scripts/windows-leg.sh ]]; then
  echo "== Windows build under wine"
  "$root/scripts/windows-leg.sh"
fi

echo "== all tests passed in $((SECONDS - started)) s"
