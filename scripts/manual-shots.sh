#!/usr/bin/env bash
# Takes the pictures of the operator's manual (doc/images) from the real
# program, run under Xvfb against the instrument simulator, so that they stay
# true as the windows change:
#
#   main.png          the main window
#   main-service.png  the main window in the service mode (orvik --service)
#   summary.png       the summary window after a download
#   table.png         the value table of recording 1, at its values
#   chart.png         its chart, the pointer on a point (the value in the
#                     status line)
#   history.png       the download history with that download
#   help.png          the help window F1 opens in the main window
#   settings.png      the settings window, the simulator's COM23 chosen
#   message-box.png   an error box ("считать архивы ЛВТК" with no driver in
#                     the working folder)
#   lvtk-slots.png    the main window in the service mode offering the LVTK
#                     unit's slots, all taken, for a propeller table
#
# The program runs with a Russian locale (ru_RU.UTF-8: decimal commas, as the
# operators see them); xdotool keeps C.UTF-8, which every system has.
#
# Usage: scripts/manual-shots.sh [FOLDER]   (default: doc/images)
# Environment: ORVIK_SHOTS_BUILD_DIR, the build folder whose orvik and
# orvik-sim it runs (default: build; both are built there first).
# Windows are found by their titles and clicked where their buttons stand
# (no window manager runs, so a window has no frame and keeps its design
# size). Exit status 0 when every picture was taken, every one that
# doc/images holds among them.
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
  if [[ -n ${log:-} && -s $log ]]; then
    echo "the program's own output ($(basename "$log")):" >&2
    tail -20 "$log" >&2
  fi
  exit 1
}

# A display of its own.
. "$root/scripts/xvfb.sh"
start_xvfb "$work" 1024x768
pids+=("$xvfb_pid")

# The meter on port 3 at 19200 baud, with ten layout 2 recordings; the LVTK
# unit on port 4 at 115200 baud, its twenty slots taken; a meter behind
# COM23, a port beyond the scan's, for the settings window.
mkdir "$work/ports" "$work/run"
"$build/tools/sim/orvik-sim" --port-dir "$work/ports" --port 3 --speed-index 2 --generate 2:10:300 \
  --ready-file "$work/ports/ready" >/dev/null 2>&1 &
pids+=($!)
"$build/tools/sim/orvik-sim" --port-dir "$work/ports" --port 4 --device lvtk --speed-index 3 \
  --slots 101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 \
  --ready-file "$work/ports/ready-lvtk" >/dev/null 2>&1 &
pids+=($!)
"$build/tools/sim/orvik-sim" --port-dir "$work/ports" --port COM23 --speed-index 3 \
  --ready-file "$work/ports/ready-23" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [[ -e $work/ports/ready && -e $work/ports/ready-lvtk && -e $work/ports/ready-23 ]] && break
  sleep 0.05
done
[[ -e $work/ports/ready && -e $work/ports/ready-lvtk && -e $work/ports/ready-23 ]] || fail "the simulators did not start"
# A propeller table file of propeller 77 (number, 36 bytes, CRC-16/MODBUS).
python3 - "$work/vint77.tbl" <<'PY'
import sys
t = bytes([77, 0]) + bytes(0x10 + i for i in range(36))
crc = 0xFFFF
for b in t:
    crc ^= b
    for _ in range(8):
        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
open(sys.argv[1], 'wb').write(t + bytes([crc & 0xFF, crc >> 8]))
PY

# A UTF-8 locale that every system has: window titles go out as UTF-8, and
# xdotool finds them by those.
# The downloads it makes go into a history of its own, never the user's,
# and it reads settings of its own: its data and settings folders are the
# scratch folder's (the settings window shows that history folder).
export ORVIK_PORT_DIR=$work/ports LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset ORVIK_HISTORY_DIR ORVIK_HISTORY
# The manual of the sources, for the help window.
export ORVIK_MANUAL_DIR=$root/doc
# The id of the program's visible window titled $1, once it is there (a
# view adds " — " and the file it shows). The title is read from
# _NET_WM_NAME, which is UTF-8 whatever the locale: the Russian locale may
# be missing from the C library, and WM_NAME is then garbled.
window() {
  local id name _
  for _ in $(seq 80); do
    for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
      name=$(xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
      if [[ $name =~ ^$1( — .*)?$ ]]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.25
  done
  fail "no window \"$1\""
}
# The picture of window $1 as $out/$2.png, in few colours.
shot() {
  sleep "${3:-0.7}"
  import -window "$1" "$out/$2.png"
  mogrify -strip -colors 96 -define png:compression-level=9 "$out/$2.png"
  echo "$out/$2.png"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Each copy's own output goes to its log, which a failure shows.
runs=0
start() {
  runs=$((runs + 1))
  log=$work/orvik-$runs.log
  (cd "$work/run" && LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 exec "$build/src/app/orvik" "$@") >"$log" 2>&1 &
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
sleep 1
# Past the heading to the values and the header above them.
click "$table" 300 200
xdotool key --clearmodifiers Next
shot "$table" table 1
click "$table" 64 13                        # "график" (the third button of the table)
chart=$(window "Графическое представление")
sleep 2                                     # the points come a second after the window
xdotool mousemove --window "$chart" 330 250
shot "$chart" chart
stop

start
main=$(window "ОРВИК-01")
click "$main" 395 12                        # "журнал считываний"
history=$(window "Журнал считываний")
shot "$history" history 1
xdotool windowfocus --sync "$main" key F1
help=$(window "Руководство оператора")
shot "$help" help 1
stop

start
main=$(window "ОРВИК-01")
click "$main" 480 12                        # "настройки"
settings=$(window "Настройки")
sleep 0.5
click "$settings" 60 145                    # the third row of the port list: COM23
shot "$settings" settings 1
stop

start --service
main=$(window "ОРВИК-01")
click "$main" 294 35                        # "считать архивы ЛВТК": no driver here
box=$(window "Ошибка")
shot "$box" message-box
xdotool windowfocus --sync "$box" key Return
sleep 0.5
click "$main" 100 35                        # "характеристика винта"
sleep 1                                     # the scan finds the unit, then the file dialog
dialog=""
for _ in $(seq 120); do
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    [[ $id != "$main" ]] && dialog=$id
  done
  [[ -n $dialog ]] && break
  sleep 0.5
done
[[ -n $dialog ]] || fail "no file dialog"
xdotool windowfocus --sync "$dialog" type --delay 20 "$work/vint77.tbl"
xdotool key --clearmodifiers Return
box=$(window "Подтверждение")                # "Выберите номер заменяемого винта"
xdotool windowfocus --sync "$box" key Return
sleep 1
shot "$main" lvtk-slots
stop

# Every picture the manual shows was taken again.
for picture in "$root"/doc/images/*.png; do
  [[ -s $out/$(basename "$picture") ]] || fail "no $(basename "$picture") taken"
done
