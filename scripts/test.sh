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
#   package  the Debian package, built, unpacked and checked; the manual's
#            pictures taken from the program under Xvfb
#
# scripts/test.sh runs all legs, as CI does; scripts/test.sh LEG [LEG...]
# runs only those. Every leg runs even when an earlier one failed; a table at
# the end says how each went and how long it took, and the exit status is 0
# only when every leg passed. Warnings are errors here (-Werror); a plain
# developer build (scripts/run.sh, or cmake by hand) keeps them warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
started=$SECONDS

all_legs=(build asan tsan fuzz windows windows-gui package)
legs=("$@")
[[ ${#legs[@]} -eq 0 ]] && legs=("${all_legs[@]}")
for leg in "${legs[@]}"; do
  if [[ ! " ${all_legs[*]} " == *" $leg "* ]]; then
    echo "usage: scripts/test.sh [${all_legs[*]// /|}]..." >&2
    exit 2
  fi
done

"$root/scripts/setup.sh" test
# Qt for Windows from the shared prefix archive when it lies beside the
# checkout, so that CI does not build Qt.
deps=$root/../shared/deps
if [[ -z ${ORVIK_QT_WINDOWS_ARCHIVE:-} && -f $deps/qt-6.4.2-mingw-w64.tar.xz ]]; then
  export ORVIK_QT_WINDOWS_ARCHIVE=$deps/qt-6.4.2-mingw-w64.tar.xz
fi
export QT_QPA_PLATFORM=offscreen

leg_build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_TESTS=ON \
    -DORVIK_WERROR=ON >/dev/null
  cmake --build "$root/build" -j"$jobs"
  ctest --test-dir "$root/build" -j"$jobs" --output-on-failure
  # Under Xvfb, over AT-SPI: F1's help text, and a paced download's time
  # left read and the download stopped with "прервать"; the meter's
  # countdown and the wait for it announced, and the download after it;
  # and the chart's texts.
  "$root/scripts/atspi-help-check.sh" "$root/build"
  "$root/scripts/atspi-stop-check.sh" "$root/build"
  "$root/scripts/atspi-chart-check.sh" "$root/build"
}

leg_asan() {
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=address \
    -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR=ON >/dev/null
  cmake --build "$root/build-asan" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
    ctest --test-dir "$root/build-asan" -j"$jobs" --output-on-failure
}

leg_tsan() {
  cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=thread \
    -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR=ON >/dev/null
  cmake --build "$root/build-tsan" -j"$jobs" --target link_tests orvik_sim_tests orvik-sim lvtk_tests lvtkdriver \
    analysis_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-tsan" -j"$jobs" --output-on-failure -L serial
  # A large recording is read in parts, each on a kept thread of its own.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-tsan" -j"$jobs" --output-on-failure -R '^(ChartSeriesReading|PartThreads)\.'
}

leg_fuzz() {
  cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DORVIK_FUZZ=ON -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_TESTS=OFF \
    -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR=ON >/dev/null
  cmake --build "$root/build-fuzz" -j"$jobs" --target fuzz-all
  local seeds
  seeds=$(mktemp -d)
  /usr/bin/python3 "$root/fuzz/seeds.py" "$seeds"
  # Every seed once, then a few seconds of mutations from them; anything
  # found stops the leg and is left in the seeds' folder.
  local target status
  for target in archive reports table figures writers history cmdline; do
    echo "fuzz-$target"
    status=0
    (cd "$seeds" && "$root/build-fuzz/fuzz/fuzz-$target" -runs=0 -artifact_prefix="$seeds/$target-" "$target" &&
      "$root/build-fuzz/fuzz/fuzz-$target" -max_total_time=5 -timeout=20 -artifact_prefix="$seeds/$target-" \
        "$target") >"$seeds/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +INITED|Done|==[0-9]+==ERROR|SUMMARY|artifact)' "$seeds/$target.log" || true
    if [[ $status -ne 0 ]]; then
      tail -40 "$seeds/$target.log" >&2
      echo "fuzz-$target failed (status $status); its input is in $seeds" >&2
      return 1
    fi
  done
  rm -rf "$seeds"
}

leg_windows() {
  ORVIK_WERROR=ON "$root/scripts/windows-leg.sh"
}

leg_windows-gui() {
  ORVIK_WERROR=ON "$root/scripts/windows-gui-leg.sh"
}

leg_package() {
  "$root/scripts/package-check.sh"
  # The manual's pictures, taken again from the program as it is now (into a
  # scratch folder: the checkout keeps its own until they are renewed).
  local shots
  shots=$(mktemp -d)
  "$root/scripts/manual-shots.sh" "$shots"
  for picture in "$root"/doc/images/*.png; do
    [[ -s $shots/$(basename "$picture") ]] || { echo "manual-shots took no $(basename "$picture")" >&2; return 1; }
  done
  rm -rf "$shots"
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
