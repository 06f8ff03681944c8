#!/usr/bin/env bash
# The Windows leg: the windows preset (cmake --workflow --preset windows)
# cross-builds the Qt-free part for 64-bit Windows with MinGW-w64 (core
# library, orvik-export.exe, orvik-linkcheck.exe and the core tests) into
# build-win/, with its Linux side in build-win/linux (cmake/HostSide.cmake),
# and runs, in a wine session of its own (a fresh prefix,
# scripts/wine-session.sh), each core test program under wine and the
# Linux-side wine tests (tests/wine), which drive the .exe files against
# simulated instruments behind the prefix's COM ports. What this script adds
# is what CMake cannot do: the packages (scripts/setup.sh) and libxlsxwriter
# for Windows (scripts/xlsxwriter-windows.sh). Prints how long the leg took.
# Exit status 0 when everything passed.
#
# Environment: ORVIK_WINE (the wine command, default: wine_choose's in
# scripts/wine-common.sh); CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL,
# CMake's own, for the build and the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
started=$SECONDS

# Tools: the cross compiler, wine and the GoogleTest sources; only what is
# missing is installed.
"$root/scripts/setup.sh" windows

echo "== libxlsxwriter for Windows"
xlsxwriter_windows_prefix "$root"

echo "== the windows preset"
status=0
(cd "$root" && cmake --workflow --preset windows) || status=$?
echo "== Windows leg took $((SECONDS - started)) s"
exit $status
