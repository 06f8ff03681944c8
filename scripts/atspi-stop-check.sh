#!/usr/bin/env bash
# A download stopped as a screen reader's user stops it: the program runs
# under Xvfb on a session bus of its own with the accessibility bus, against
# a simulated meter that sends a 240 KB archive at its line's pace (about 20
# seconds at 115200 baud). Over AT-SPI (scripts/atspi.py): "считать архив" is
# pressed through its action; while the archive comes in, the gauge's
# description tells the time left and the whole tree is read; "прервать" is
# pressed through its action, and the status line's "Считывание прервано"
# is read. No archive file and no history entry may be left. The meter goes
# on sending the rest: the status line's countdown of it is announced (the
# name-change events a screen reader speaks) with two different times;
# "считать архив" pressed again waits for the meter, the port and the time
# left announced, and starts the download by itself once the line is
# silent; "прервать" stops that download too. Prints what was read and how
# long each step took; exits 0 when every step was seen.
#
# Usage: scripts/atspi-stop-check.sh [BUILD]   (default: build; its orvik and orvik-sim)
# Needs: xvfb, xdotool, dbus, at-spi2-core, python3-gi, gir1.2-atspi-2.0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
orvik=$build/src/app/orvik
sim=$build/tools/sim/orvik-sim
for p in "$orvik" "$sim"; do [[ -x $p ]] || { echo "atspi-stop-check: $p is not built" >&2; exit 1; }; done

. "$root/scripts/atspi-session.sh"
atspi_session "$0" "$build"

atspi_meter_and_program atspi-stop-check --speed-index 3 --wide --generate 3:4:15000 --paced

atspi() { /usr/bin/python3 -W ignore "$root/scripts/atspi.py" "$@"; }
fail() { echo "FAIL $*"; cat "$work/orvik.log"; exit 1; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

atspi wait "считать архив" 30 >/dev/null || fail "no main window on the accessibility bus"
atspi press "считать архив" || fail "\"считать архив\" could not be pressed"
atspi wait "выполняется считывание" 20 || fail "the download did not start"
atspi wait "осталось" 10 || fail "the gauge told no time left"
t0=$(date +%s%N)
atspi dump >"$work/tree.txt" || fail "the tree could not be read during the download"
took=$(ms "$t0")
echo "ok   the whole tree read during the download in $took ms (the reader's own start included):"
grep -E 'progress bar|прервать|строка состояния' "$work/tree.txt" | sed 's/^ */       /'
# Not a speed target: a window blocked by the exchange would not answer at all.
(( took < 5000 )) || fail "the tree took $took ms to read"
t0=$(date +%s%N)
atspi press "прервать" || fail "\"прервать\" could not be pressed"
atspi wait "Считывание прервано" 5 || fail "no \"Считывание прервано\" after the press"
echo "ok   \"Считывание прервано\" read $(ms "$t0") ms after the press"
[[ ! -e $work/bigtmp.dat ]] || fail "the partial archive file was left"
[[ -z $(ls -A "$work/history" 2>/dev/null) ]] || fail "the stopped download went into the history"
echo "ok   no archive file and nothing in the history after the stop"
# The meter goes on with the rest of the archive: the countdown is announced.
atspi announced "Считывание прервано; прибор ещё передаёт архив: осталось около" 15 2 ||
  fail "the countdown of the meter still sending was not announced twice"
echo "ok   the countdown of the meter still sending announced"
t0=$(date +%s%N)
atspi press "считать архив" || fail "\"считать архив\" could not be pressed again"
atspi announced "прибор на порту 3 заканчивает передачу: осталось около" 10 2 ||
  fail "the wait for the busy meter, with its time left, was not announced"
echo "ok   the wait for the busy meter announced, $(ms "$t0") ms after the press"
atspi wait "выполняется считывание" 40 || fail "the download did not start by itself after the wait"
echo "ok   the download started by itself $(ms "$t0") ms after the press"
atspi press "прервать" || fail "\"прервать\" could not be pressed in the second download"
atspi wait "Считывание прервано" 5 || fail "no \"Считывание прервано\" after the second stop"
[[ ! -e $work/bigtmp.dat ]] || fail "the partial archive file of the second download was left"
echo "ok   the second download stopped, nothing left"
