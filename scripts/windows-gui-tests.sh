#!/usr/bin/env bash
# The window tests (Qt Test) built for 64-bit Windows and run under wine:
#
#   scripts/windows-gui-tests.sh BUILD QT_PREFIX ORVIK_SIM
#
# BUILD is the Windows build of the window program (configured with the Qt
# prefix's qt-cmake, as scripts/windows-gui-leg.sh does); this script turns
# its tests on, builds the window test programs there (-Werror when
# ORVIK_WERROR=ON), deploys them with the programs and DLLs into
# BUILD/win-tests/orvik (scripts/windows-deploy.sh --tests) and runs each
# under wine, under a time limit:
#   - on the offscreen platform (-platform offscreen on the command line:
#     wine drops QT_* variables), all but the LVTK window tests; the chart's
#     in the zone TZ=Europe/Berlin, which wine turns into the Windows zone;
#   - two copies of orvik.exe started by twocopies_tests, on the X display;
#   - the LVTK window tests on the windows platform, on the X display, since
#     the driver's WM_COPYDATA reports need native windows; once without a
#     unit, and once more only the driver read-out, with the simulator
#     (ORVIK_SIM, a Linux build's orvik-sim) serving an LVTK unit behind
#     COM4 of the wine prefix;
#   - the stop of a download ("прервать" and Esc) on the windows platform,
#     against a paced meter (a Linux orvik-sim) behind COM3 of the prefix;
#   - the settings window's port list and a download from the port chosen
#     there, against a meter behind COM23 of the prefix (a link beyond the
#     numbered ports);
#   - orvik.exe --version and --help in a console of wine's (console_tests,
#     on the X display), read back from the console's screen buffer.
# What a Windows build cannot run (the simulator's pseudo-terminals, the
# report socket, FIFOs, pdftotext) the tests skip, saying why.
#
# WINEPREFIX and DISPLAY: when both are set (the leg sets them) that prefix
# and display are used and COM1..COM16 of the prefix are pointed at
# /dev/null; otherwise a fresh prefix and a private Xvfb are made and go away
# at the end. ORVIK_WINE names the wine program; ORVIK_JOBS the parallel
# build jobs (default 2).
#
# Exit status 0 when every test program passed, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
[[ $# -eq 3 ]] || { echo "usage: scripts/windows-gui-tests.sh BUILD QT_PREFIX ORVIK_SIM" >&2; exit 2; }
build=$(cd "$1" && pwd)
qt=$(cd "$2" && pwd)
sim=$3
jobs=${ORVIK_JOBS:-2}
started=$SECONDS

tests=(mainwindow_tests lvtkwindow_tests help_tests historywindow_tests receptform_tests textform_tests
       graphform_tests twocopies_tests operationwindow_tests settingswindow_tests console_tests)

echo "== window tests for Windows in $build"
"$qt/bin/qt-cmake" -S "$root" -B "$build" -G Ninja \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR="${ORVIK_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$jobs" --target "${tests[@]}" orvik orvik-export orvik-linkcheck lvtkdriver
out=$build/win-tests
"$root/scripts/windows-deploy.sh" "$build" "$qt" "$out" --tests
dir=$out/orvik

if [[ -z ${ORVIK_WINE:-} ]]; then
  if command -v wine64 >/dev/null; then ORVIK_WINE=wine64
  elif [[ -x /usr/lib/wine/wine64 ]]; then ORVIK_WINE=/usr/lib/wine/wine64
  else ORVIK_WINE=wine
  fi
fi

scratch=$(mktemp -d)
xvfb_pid=
sim_pid=
own_prefix=0
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [[ $own_prefix -eq 1 ]]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

if [[ -z ${WINEPREFIX:-} || -z ${DISPLAY:-} ]]; then
  own_prefix=1
  wine_fresh_prefix "$scratch/prefix"
  start_xvfb "$scratch"
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1
  wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
fi
# No COM port leads anywhere (wine would otherwise open this machine's
# /dev/ttyS devices); COM4 gets the LVTK unit below.
com_ports() {
  for n in $(seq 1 16); do
    rm -f "$WINEPREFIX/dosdevices/com$n"
    ln -s /dev/null "$WINEPREFIX/dosdevices/com$n"
  done
}
com_ports

failed=0
run() {  # run NAME PLATFORM [ARGS...]: one test program, its totals and its verdict
  local name=$1 platform=$2
  shift 2
  local log=$scratch/$name.log status=0
  local t0=$SECONDS
  # Qt Test's own output file: under wine its standard output does not
  # reach a redirection.
  local platform_args=(-platform "$platform")
  [[ $platform == - ]] && platform_args=()
  (cd "$scratch" && timeout 900 "$ORVIK_WINE" "$dir/$name.exe" "${platform_args[@]}" -o "$name.log,txt" "$@" \
    >"$scratch/$name.out" 2>&1) || status=$?
  [[ -f $log ]] || cp "$scratch/$name.out" "$log"
  local totals
  totals=$(grep -a '^Totals:' "$log" | tail -1 || true)
  if [[ $status -eq 0 && -n $totals ]]; then
    echo "ok   $name ($platform${*:+, $*}): ${totals#Totals: } ($((SECONDS - t0)) s)"
  else
    echo "FAIL $name ($platform${*:+, $*}): exit $status, ${totals:-no totals} ($((SECONDS - t0)) s)"
    grep -a -E '^(FAIL!|XPASS|QFATAL|   Loc:)|Actual|Expected' "$log" | head -60 || true
    [[ -n $totals ]] || tail -40 "$log" "$scratch/$name.out"
    failed=1
  fi
  # What was skipped, and why.
  grep -a '^SKIP' "$log" | sed 's/^/     /' || true
}

for t in "${tests[@]}"; do
  case $t in
    lvtkwindow_tests) ;;
    # Wine gives a program the zone of its TZ (the test drops the variable
    # itself): the chart's summer-time test needs Berlin's change of 2023.
    graphform_tests) TZ=Europe/Berlin run "$t" offscreen ;;
    # Starts orvik.exe twice as real processes; they draw on the X display
    # (a test without windows of its own takes no -platform).
    twocopies_tests) run "$t" - ;;
    # A console of its own (a window of wine's console on the X display),
    # in which orvik.exe --version and --help must show.
    console_tests) run "$t" - ;;
    *) run "$t" offscreen ;;
  esac
done
run lvtkwindow_tests windows

ports=$scratch/ports
mkdir -p "$ports"
# behind_com N LOG SIM-ARGS... -- TEST-COMMAND...: a Linux orvik-sim behind
# COMN of the prefix while TEST-COMMAND runs, and gone again afterwards.
behind_com() {
  local n=$1 simlog=$scratch/$2
  shift 2
  local args=()
  while [[ $1 != -- ]]; do args+=("$1"); shift; done
  shift
  rm -f "$ports/ready"
  "$sim" "${args[@]}" --port-dir "$ports" --port "$n" --ready-file "$ports/ready" >"$simlog" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do [[ -s $ports/ready ]] && break; sleep 0.1; done
  if [[ -s $ports/ready ]]; then
    rm -f "$WINEPREFIX/dosdevices/com$n"
    ln -s "$ports/COM$n" "$WINEPREFIX/dosdevices/com$n"
    "$@"
  else
    echo "FAIL the simulator behind COM$n did not start"
    cat "$simlog"
    failed=1
  fi
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  [[ $n -gt 16 ]] && rm -f "$WINEPREFIX/dosdevices/com$n"
  com_ports
}

# An LVTK unit behind COM4: the driver the window starts reads it.
ORVIK_WINE_LVTK_UNIT=3000:700:5 \
  behind_com 4 sim.log --device lvtk --speed-index 3 --lvtk-blocks 3000:700 --seed 5 -- \
  run lvtkwindow_tests windows standInDriverReadsAUnitBehindACommPort

# A meter behind COM3 that sends at its line's pace: the window's download
# is stopped by "прервать" and by Esc through the Win32 serial code, and the
# next one succeeds once the meter has given the unread answer up.
ORVIK_WINE_METER=3 \
  behind_com 3 sim-meter.log --speed-index 3 --generate 2:2:6000 --seed 1 --paced -- \
  run operationwindow_tests windows aStoppedDownloadLeavesNothing

# A meter behind COM23, a port beyond the scan's that is only a link in the
# prefix's dosdevices: the settings window lists it, and the download from
# it, chosen there, is byte for byte the archive.
ORVIK_WINE_PORT=COM23 \
  behind_com 23 sim-com23.log --speed-index 3 --wide --generate 3:4:500 --seed 7 -- \
  run settingswindow_tests offscreen listsThePortsByName aChosenPortBeyondSixteenDownloads

echo "== window tests under wine took $((SECONDS - started)) s"
exit $failed
