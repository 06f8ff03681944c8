#!/usr/bin/env bash
# The Windows leg: cross-builds the Qt-free part for 64-bit Windows with
# MinGW-w64 (core library, orvik-export.exe, orvik-linkcheck.exe and the core
# tests) into build-win/ (or $ORVIK_WIN_BUILD_DIR), runs the core tests under
# wine in a fresh wine prefix, then runs the Linux-side wine tests
# (tests/wine), which drive the .exe files against simulated instruments
# behind the prefix's COM ports. Prints how long the leg took. Exit status 0
# when everything passed.
#
# Environment: ORVIK_JOBS (parallel build jobs, default 2), ORVIK_WINE (the
# wine command, default: wine64 when there is one, else wine),
# ORVIK_WIN_BUILD_DIR (the build folder, default build-win in the checkout;
# the Linux side goes into its subfolder linux), ORVIK_WERROR (ON makes
# warnings errors, as the test command does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
win=${ORVIK_WIN_BUILD_DIR:-$root/build-win}
jobs=${ORVIK_JOBS:-2}
started=$SECONDS

# Tools: the cross compiler, wine and the GoogleTest sources; only what is
# missing is installed.
"$root/scripts/setup.sh" windows

if [[ -z ${ORVIK_WINE:-} ]]; then
  if command -v wine64 >/dev/null; then ORVIK_WINE=wine64
  elif [[ -x /usr/lib/wine/wine64 ]]; then ORVIK_WINE=/usr/lib/wine/wine64
  else ORVIK_WINE=wine
  fi
fi
export ORVIK_WINE

echo "== libxlsxwriter for Windows"
xlsxwriter_windows_args "$root"

echo "== Windows build (MinGW-w64) in $win"
cmake -S "$root" -B "$win" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" "${xlsx_args[@]}" \
  -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF -DORVIK_BUILD_TESTS=ON -DORVIK_WERROR="${ORVIK_WERROR:-OFF}" >/dev/null
cmake --build "$win" -j"$jobs"

echo "== Linux side of the wine tests in $win/linux"
cmake -S "$root" -B "$win/linux" -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_BENCH=OFF -DORVIK_BUILD_TESTS=ON \
  -DORVIK_WINDOWS_BUILD_DIR="$win" -DORVIK_WERROR="${ORVIK_WERROR:-OFF}" >/dev/null
cmake --build "$win/linux" -j"$jobs" --target wine_tests

# A fresh wine prefix for this run, no display, no desktop integration, no
# installers for Mono or Gecko; the wine server stays up for the whole run
# and goes away at the end, whatever happens.
scratch=$(mktemp -d)
wine_fresh_prefix "$scratch/prefix"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== wine prefix"
prefix_started=$SECONDS
mkdir -p "$WINEPREFIX"
wineserver -p >"$scratch/wineserver.log" 2>&1
wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
echo "made in $((SECONDS - prefix_started)) s"

failed=0

echo "== core tests under wine"
shopt -s nullglob
tests=("$win"/tests/*/*.exe)
if [[ ${#tests[@]} -eq 0 ]]; then
  echo "no test programs in $win/tests"
  failed=1
fi
for exe in "${tests[@]}"; do
  echo "-- $(basename "$exe")"
  # Each in a directory of its own, as a test program might leave files.
  work="$scratch/run-$(basename "$exe" .exe)"
  mkdir -p "$work"
  if ! (cd "$work" && "$ORVIK_WINE" "$exe" --gtest_brief=1); then
    failed=1
  fi
done

echo "== wine tests (Linux side)"
if ! ctest --test-dir "$win/linux" -L wine --no-tests=error --output-on-failure; then
  failed=1
fi

echo "== Windows leg took $((SECONDS - started)) s"
exit $failed
