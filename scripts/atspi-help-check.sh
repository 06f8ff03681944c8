#!/usr/bin/env bash
# F1 in the main window, as a screen reader meets it: the program runs under
# Xvfb on a session bus of its own with the accessibility bus, F1 is pressed
# (xdotool), and the help window's text is read over AT-SPI (python3-gi with
# Atspi), the way a screen reader reads it. Prints the words read and exits 0
# when the help window is there with the main window's page in it.
#
# Usage: scripts/atspi-help-check.sh [BUILD]   (default: build; its orvik)
# Needs: xvfb, xdotool, dbus, at-spi2-core, python3-gi, gir1.2-atspi-2.0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
orvik=$build/src/app/orvik
[[ -x $orvik ]] || { echo "atspi-help-check: $orvik is not built" >&2; exit 1; }

. "$root/scripts/atspi-session.sh"
atspi_session "$0" "$build"

work=$(mktemp -d)
program=""
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null || true
  [[ -n $program ]] && wait "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Qt speaks AT-SPI when asked to, with no screen reader running.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export ORVIK_HISTORY_DIR=$work/history ORVIK_PORT_DIR=$work/ports LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir "$work/ports"
(cd "$work" && exec "$orvik") >"$work/orvik.log" 2>&1 &
program=$!

main=$(timeout 30 xdotool search --sync --onlyvisible --name '^ОРВИК-01$' 2>/dev/null | head -1) || true
[[ -n $main ]] || { echo "atspi-help-check: no main window" >&2; cat "$work/orvik.log" >&2; exit 1; }
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowfocus --sync "$main"
sleep 0.5
xdotool key --window "$main" F1
help=$(timeout 30 xdotool search --sync --onlyvisible --name '^Руководство оператора$' 2>/dev/null | head -1) || true
[[ -n $help ]] || { echo "atspi-help-check: F1 showed no help window" >&2; cat "$work/orvik.log" >&2; exit 1; }
echo "ok   F1 shows the help window (X window $help)"
sleep 1

# Debian's Python, which has the gi bindings (another python3 may come first
# in PATH).
/usr/bin/python3 - <<'PY'
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find_help():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        for node in walk(app):
            try:
                if node.get_name() == "Руководство оператора":
                    return app, node
            except gi.repository.GLib.Error:
                pass
    return None, None


app, window = None, None
for _ in range(40):
    app, window = find_help()
    if window is not None:
        break
    time.sleep(0.5)
if window is None:
    print("FAIL no accessible window named «Руководство оператора» over AT-SPI")
    sys.exit(1)
print(f"ok   over AT-SPI: application «{app.get_name()}», window «{window.get_name()}» ({window.get_role_name()})")

text = None
for node in walk(window):
    if node.get_name() == "текст руководства":
        if "Text" in node.get_interfaces():
            count = Atspi.Text.get_character_count(node)
            text = Atspi.Text.get_text(node, 0, count)
            print(f"ok   «{node.get_name()}» ({node.get_role_name()}), {count} characters")
        break
if not text:
    print("FAIL the help text is not readable over AT-SPI")
    sys.exit(1)
words = " ".join(text.split())
print("     words read: " + words[:400])
expected = "Главное окно и считывание архива"
if expected not in words:
    print(f"FAIL the text read has no «{expected}»")
    sys.exit(1)
print(f"ok   the main window's page is read: «{expected}»")
PY
