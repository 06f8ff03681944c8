#!/usr/bin/env bash
# Takes the pictures of the operator's manual (doc/images) from the real
# program, run under Xvfb against the instrument simulator, so that they stay
# true as the windows change:
#
#   main.png          the main window
#   main-service.png  the main window in the service mode (orvik --service)
#   summary.png       the summary window after a download
#   table.png         the value table of recording 1
#   chart.png         its chart, the pointer on a point (the value in the
#                     status line)
#
# Usage: scripts/manual-shots.sh [FOLDER]   (default: doc/images)
# Environment: ORVIK_SHOTS_BUILD_DIR, the build folder whose orvik and
# orvik-sim it runs (default: build; both are built there first).
# Windows are found by their titles and clicked where their buttons stand
# (no window manager runs, so a window has no frame and keeps its design
# size). Exit status 0 when every picture was taken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_SHOTS_BUILD_DIR:-$root/build}
out=${1:-$root/doc/images}
"$root/scripts/setup.sh" shots
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target orvik orvik-sim -j"$(nproc)" >/dev/null
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "manual-shots: $*" >&2
  exit 1
}

# A display of its own.
display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n $display ]] || fail "no free display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"

# The meter on port 3 at 19200 baud, with ten layout 2 recordings.
mkdir "$work/ports" "$work/run"
"$build/tools/sim/orvik-sim" --port-dir "$work/ports" --port 3 --speed-index 2 --generate 2:10:300 \
  --ready-file "$work/ports/ready" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -e $work/ports/ready ]] && break; sleep 0.05; done
[[ -e $work/ports/ready ]] || fail "the simulator did not start"

# A UTF-8 locale that every system has: window titles go out as UTF-8, and
# xdotool finds them by those.
# The downloads it makes go into a history of its own, never the user's.
export ORVIK_PORT_DIR=$work/ports ORVIK_HISTORY_DIR=$work/history LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
# The id of the visible window titled $1, once it is there (a view adds
# " — " and the file it shows).
window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1( — .*)?\$" 2>/dev/null | head -1) || true
  [[ -n $id ]] || fail "no window \"$1\""
  echo "$id"
}
# The picture of window $1 as $out/$2.png, in few colours.
shot() {
  sleep "${3:-0.7}"
  import -window "$1" "$out/$2.png"
  mogrify -strip -colors 96 -define png:compression-level=9 "$out/$2.png"
  echo "$out/$2.png"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
start() {
  (cd "$work/run" && exec "$build/src/app/orvik" "$@") >/dev/null 2>&1 &
  pids+=($!)
  program=$!
}
stop() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
}

start --service
main=$(window "ОРВИК-01")
shot "$main" main-service
stop

start
main=$(window "ОРВИК-01")
shot "$main" main
click "$main" 229 12                        # "считать архив"
summary=$(window "Краткие сведения о считанном архиве")
sleep 0.5
xdotool windowmove "$summary" 0 0 windowsize "$summary" 1020 300  # wide enough for every column
shot "$summary" summary 1
click "$summary" 65 12                      # "таблица"
table=$(window "Табличное представление")
shot "$table" table 1
click "$table" 64 13                        # "график" (the third button of the table)
chart=$(window "Графическое представление")
sleep 2                                     # the points come a second after the window
xdotool mousemove --window "$chart" 330 250
shot "$chart" chart
stop
