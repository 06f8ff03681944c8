#!/usr/bin/env bash
# The windows-gui leg: the windows-gui preset (cmake --workflow --preset
# windows-gui) builds the window program for 64-bit Windows against Qt for
# MinGW-w64 into build-win-gui/, deploys it with its DLLs and packs the zip
# and the installer (target windows-deploy, out/), deploys the window tests
# the same way (windows-deploy-tests, win-tests/), builds the Linux
# simulator and reference tools beside it (build-win-gui/linux), and runs
# the leg's checks (tests/windows-gui, label windows-gui) in a wine session
# of its own on a private Xvfb display (scripts/wine-session.sh): the
# version information and licence texts; the installer silently and through
# its pages, the installed program with F1, and both ways of uninstalling;
# the deployed program's download from a simulated meter, the chart, the
# command-line tools with Cyrillic names, the Windows file dialog and the
# Excel workbooks; and the window tests built for Windows.
#
# What this script adds is what CMake cannot do: the packages
# (scripts/setup.sh), Qt for Windows (scripts/qt-windows.sh, given to the
# preset as ORVIK_QT_WINDOWS) and libxlsxwriter for Windows
# (ORVIK_XLSXWRITER_PREFIX). Screenshots go to $ORVIK_SHOTS when it is set.
#
# Exit status 0 when everything passed, 1 on a failure, 3 when Qt for Windows
# cannot be had on this machine (the reason is printed, and written to
# $ORVIK_LEG_NOTE when that is set, for the test command's closing table).
#
# Environment: the variables of scripts/qt-windows.sh; ORVIK_WINE (the wine
# command); CMAKE_BUILD_PARALLEL_LEVEL, CMake's own, for the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
started=$SECONDS

"$root/scripts/setup.sh" windows-gui

echo "== Qt for Windows"
set +e
qt_out=$("$root/scripts/qt-windows.sh" 2>&1)
qt_status=$?
set -e
echo "$qt_out"
if [[ $qt_status -eq 3 ]]; then
  reason=$(grep -m1 'cannot make Qt for Windows' <<<"$qt_out" | sed 's/^qt-windows: cannot make Qt for Windows: //')
  [[ -n ${ORVIK_LEG_NOTE:-} ]] && echo "no Qt for Windows: $reason" >"$ORVIK_LEG_NOTE"
  exit 3
fi
[[ $qt_status -eq 0 ]] || exit 1
ORVIK_QT_WINDOWS=$(tail -1 <<<"$qt_out")
export ORVIK_QT_WINDOWS

echo "== libxlsxwriter for Windows"
xlsxwriter_windows_prefix "$root"

echo "== the windows-gui preset"
status=0
(cd "$root" && cmake --workflow --preset windows-gui) || status=$?
echo "== windows-gui leg took $((SECONDS - started)) s"
exit $status
