#!/usr/bin/env bash
# The chart as a screen reader meets it: the program runs under Xvfb on a
# session bus of its own with the accessibility bus, against a simulated
# meter. Over AT-SPI (scripts/atspi.py and python3-gi): "считать архив" is
# pressed, then "график" in the summary window; in the chart window the
# chart is read by its name ("график") and its description, which carries
# the texts it draws (the title, the time range, the flow range) and its
# keys; the figures line under it is read by its text; the chart is given
# the keyboard focus, Right is pressed (xdotool), and the point's time and
# value are read from the status line. Prints what was read; exits 0 when
# every text was there.
#
# Usage: scripts/atspi-chart-check.sh [BUILD]   (default: build; its orvik and orvik-sim)
# Needs: xvfb, xdotool, dbus, at-spi2-core, python3-gi, gir1.2-atspi-2.0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
orvik=$build/src/app/orvik
sim=$build/tools/sim/orvik-sim
for p in "$orvik" "$sim"; do [[ -x $p ]] || { echo "atspi-chart-check: $p is not built" >&2; exit 1; }; done

. "$root/scripts/atspi-session.sh"
atspi_session "$0" "$build" 251 300

atspi_meter_and_program atspi-chart-check --speed-index 3 --wide --generate 3:2:3000

atspi() { /usr/bin/python3 -W ignore "$root/scripts/atspi.py" "$@"; }
fail() { echo "FAIL $*"; cat "$work/orvik.log"; exit 1; }

atspi wait "считать архив" 30 >/dev/null || fail "no main window on the accessibility bus"
atspi press "считать архив" >/dev/null || fail "\"считать архив\" could not be pressed"
atspi wait "таблица" 60 >/dev/null || fail "no summary window after the download"
atspi press "график" >/dev/null || fail "\"график\" could not be pressed in the summary window"
atspi wait "время с" 20 >/dev/null || fail "the chart's description did not appear"
atspi wait "объём" 20 >/dev/null || fail "the figures line did not appear"
chart=$(timeout 10 xdotool search --sync --onlyvisible --name '^Графическое представление' 2>/dev/null | head -1) ||
  true
[[ -n $chart ]] || fail "no chart window on the display"

# Read as a reader reads them; then the keyboard's focus to the chart, Right,
# and the status line's readout.
CHART_WINDOW=$chart ORVIK_SCRIPTS=$root/scripts /usr/bin/python3 -W ignore - <<'PY' || fail "the chart's texts were not all read"
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

sys.path.insert(0, os.environ["ORVIK_SCRIPTS"])
from atspi import walk  # noqa: E402


def nodes():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or "OrvikPortativUSB" not in (app.get_name() or ""):
            continue
        for i in range(app.get_child_count()):
            top = app.get_child_at_index(i)
            if top is not None and (top.get_name() or "").startswith("Графическое представление"):
                yield from (node for _, node in walk(top))


chart = next((n for n in nodes() if (n.get_name() or "") == "график"
              and "время с" in (n.get_description() or "")), None)
if chart is None:
    print("FAIL no node named \"график\" with the chart's texts in its description")
    sys.exit(1)
description = chart.get_description()
print(f"ok   the chart: \"{chart.get_name()}\" ({description})")
for wanted in (r"^Расход, \S+;", r"время с \d\d\.\d\d \d\d:\d\d:\d\d по \d\d\.\d\d \d\d:\d\d:\d\d",
               r"расход от -\d+[.,]\d до \d+[.,]\d", "Home или Backspace"):
    if not re.search(wanted, description):
        print(f"FAIL the description lacks {wanted}")
        sys.exit(1)
# A label is read by its name, which is the text it shows.
figures = next((n for n in nodes() if "объём" in (n.get_name() or "")), None)
if figures is None:
    print("FAIL no figures line")
    sys.exit(1)
print(f"ok   the figures line: \"{figures.get_name()}\"")

component = chart.get_component_iface()
if component is None or not Atspi.Component.grab_focus(component):
    print("FAIL the chart could not be given the keyboard focus")
    sys.exit(1)
time.sleep(0.3)
subprocess.run(["xdotool", "key", "--window", os.environ["CHART_WINDOW"], "Right"], check=True)
readout = re.compile(r"^\d\d\.\d\d \d\d:\d\d:\d\d   (-?\d+\.\d+ \S+|Q>Qmax|Q<-Qmax)$")
started = time.monotonic()
while time.monotonic() - started < 10:
    found = [n.get_name() for n in nodes() if readout.match(n.get_name() or "")]
    if found:
        print(f"ok   Right on the chart: the status line reads \"{found[0]}\"")
        sys.exit(0)
    time.sleep(0.2)
print("FAIL no readout in the status line after Right")
sys.exit(1)
PY
echo "ok   the chart's texts read over AT-SPI"
