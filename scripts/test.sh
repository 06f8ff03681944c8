#!/usr/bin/env bash
# Builds everything and runs every test, leg by leg:
#
#   build    the normal build and every test
#   asan     the same tests once more under AddressSanitizer and
#            UndefinedBehaviorSanitizer (leaks reported)
#   tsan     the serial link and simulator tests (the worker among them) and
#            the chart's reading in parts side by side under ThreadSanitizer
#            (the simulator runs on threads inside the test processes)
#   fuzz     the fuzz targets built with clang (libFuzzer, AddressSanitizer,
#            UndefinedBehaviorSanitizer) and run briefly on their seeds
#            (fuzz/seeds.py): a regression run, not a campaign
#   windows  the Qt-free part built for Windows and tested under wine
#   windows-gui  the window program built for Windows, deployed, packed as an
#            installer, installed, started and uninstalled under wine
#            (skipped, with the reason, where Qt for Windows cannot be had)
#   package  the Debian package, built, unpacked and checked (lintian
#            included), then installed, run and removed on a fresh Debian 12;
#            the manual's pictures taken from the program under Xvfb
#   share    the download history kept by many keepers at once on real network
#            shares served on this machine: Samba through smbnetfs and sshd
#            through sshfs, two mounts of each (skipped, with the reason, where
#            FUSE is missing)
#
# scripts/test.sh runs all legs, as CI does; scripts/test.sh LEG [LEG...]
# runs only those. Every leg runs even when an earlier one failed; a table at
# the end says how each went and how long it took, and the exit status is 0
# only when every leg passed. Each leg is a workflow preset
# (cmake --workflow --preset LEG runs one by hand; the README says what each
# needs first). Warnings are errors here (-Werror); a plain developer build
# (scripts/run.sh, or cmake by hand) keeps them warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$SECONDS

all_legs=(build asan tsan fuzz windows windows-gui package share)
legs=("$@")
[[ ${#legs[@]} -eq 0 ]] && legs=("${all_legs[@]}")
for leg in "${legs[@]}"; do
  if [[ ! " ${all_legs[*]} " == *" $leg "* ]]; then
    echo "usage: scripts/test.sh [${all_legs[*]// /|}]..." >&2
    exit 2
  fi
done

"$root/scripts/setup.sh" test
# Qt for Windows from the shared prefix archive and Qt Charts sources when
# they lie beside the checkout, so that CI does not build Qt.
deps=$root/../shared/deps
if [[ -z ${ORVIK_QT_WINDOWS_ARCHIVE:-} && -f $deps/qt-6.4.2-mingw-w64.tar.xz ]]; then
  export ORVIK_QT_WINDOWS_ARCHIVE=$deps/qt-6.4.2-mingw-w64.tar.xz
fi
if [[ -z ${ORVIK_QTCHARTS_SOURCE:-} && -f $deps/qtcharts-everywhere-src-6.4.2.tar.xz ]]; then
  export ORVIK_QTCHARTS_SOURCE=$deps/qtcharts-everywhere-src-6.4.2.tar.xz
fi
export QT_QPA_PLATFORM=offscreen

# Each leg is the workflow preset of its name (CMakePresets.json): its
# configuration, build and tests; what CMake cannot do stays here and in the
# leg scripts: the packages, Qt and libxlsxwriter for Windows, the network
# shares, and the checks over AT-SPI.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
workflow() { (cd "$root" && cmake --workflow --preset "$1"); }

leg_build() {
  workflow build
  # Under Xvfb, over AT-SPI: F1's help text, and a paced download's time
  # left read and the download stopped with "прервать"; the meter's
  # countdown and the wait for it announced, and the download after it;
  # the settings window's controls and their values read, and a port
  # chosen in it.
  "$root/scripts/atspi-help-check.sh" "$root/build"
  "$root/scripts/atspi-stop-check.sh" "$root/build"
  "$root/scripts/atspi-settings-check.sh" "$root/build"
}

leg_asan() {
  workflow asan
}

leg_tsan() {
  workflow tsan
}

leg_fuzz() {
  workflow fuzz
}

leg_windows() {
  "$root/scripts/windows-leg.sh"
}

leg_windows-gui() {
  "$root/scripts/windows-gui-leg.sh"
}

leg_share() {
  "$root/scripts/share-leg.sh"
}

leg_package() {
  workflow package
}

# A leg that exits with status 3 could not run on this machine: it is
# skipped, with the reason it wrote to $ORVIK_LEG_NOTE, and fails nothing.
declare -A outcome took note
failed=0
export ORVIK_LEG_NOTE
ORVIK_LEG_NOTE=$(mktemp)
trap 'rm -f "$ORVIK_LEG_NOTE"' EXIT
for leg in "${legs[@]}"; do
  echo "== $leg"
  leg_started=$SECONDS
  : >"$ORVIK_LEG_NOTE"
  set +e
  ( set -e; "leg_$leg" )
  status=$?
  set -e
  case $status in
    0) outcome[$leg]=passed ;;
    3) if [[ -s $ORVIK_LEG_NOTE ]]; then outcome[$leg]=skipped; note[$leg]=$(head -1 "$ORVIK_LEG_NOTE")
       else outcome[$leg]=FAILED; failed=1; fi ;;
    *) outcome[$leg]=FAILED; failed=1 ;;
  esac
  took[$leg]=$((SECONDS - leg_started))
done

echo
echo "== summary"
for leg in "${legs[@]}"; do
  printf '%-11s %-7s %5d s  %s\n' "$leg" "${outcome[$leg]}" "${took[$leg]}" "${note[$leg]:-}"
done
if [[ $failed -eq 0 ]]; then
  echo "== all tests passed in $((SECONDS - started)) s"
else
  echo "== some legs failed ($((SECONDS - started)) s)"
fi
exit $failed
