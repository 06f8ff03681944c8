#!/usr/bin/env bash
# The settings window as a screen reader meets it: the program runs under
# Xvfb on a session bus of its own with the accessibility bus, and a
# simulated meter is published as COM23 in its port folder. Over AT-SPI
# (python3-gi with Atspi), "настройки" is pressed through its action, and
# every control of the window is read with its value: the two choices of
# the port and which is checked, the rows of the port list (COM23 with the
# link it is), "только этот порт", "обновить", the history's check box and
# its state, the folder field by its label with the folder in it,
# "выбрать...", "по умолчанию", OK and "Отмена". Then COM23 is chosen
# through the list's table selection, which must check "порт из списка:",
# OK is pressed through its action, and the settings file must name COM23. Prints what it read; exit status 0 when
# everything was there.
#
# Usage: scripts/atspi-settings-check.sh [BUILD]   (default: build)
# Needs: xvfb, xdotool, dbus, at-spi2-core, python3-gi, gir1.2-atspi-2.0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
orvik=$build/src/app/orvik
sim=$build/tools/sim/orvik-sim
[[ -x $orvik && -x $sim ]] || { echo "atspi-settings-check: $orvik or $sim is not built" >&2; exit 1; }

. "$root/scripts/atspi-session.sh"
atspi_session "$0" "$build"

work=$(mktemp -d)
program=""
meter=""
cleanup() {
  local pid
  for pid in $program $meter; do kill "$pid" 2>/dev/null || true; done
  for pid in $program $meter; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/ports"
"$sim" --port-dir "$work/ports" --port COM23 --ready-file "$work/ports/ready" >"$work/sim.log" 2>&1 &
meter=$!
for _ in $(seq 100); do [[ -s $work/ports/ready ]] && break; sleep 0.05; done
[[ -s $work/ports/ready ]] || { echo "atspi-settings-check: the simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }

# Qt speaks AT-SPI when asked to, with no screen reader running. Settings
# and history of its own.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export ORVIK_PORT_DIR=$work/ports XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data LANG=C.UTF-8 LC_ALL=C.UTF-8
unset ORVIK_HISTORY_DIR ORVIK_HISTORY
(cd "$work" && exec "$orvik") >"$work/orvik.log" 2>&1 &
program=$!
atspi() { /usr/bin/python3 -W ignore "$root/scripts/atspi.py" "$@"; }
atspi wait "настройки" 30 >/dev/null ||
  { echo "atspi-settings-check: no main window on the accessibility bus" >&2; cat "$work/orvik.log" >&2; exit 1; }

atspi press "настройки" "ОРВИК-01" >/dev/null ||
  { echo "FAIL «настройки» cannot be pressed over AT-SPI"; exit 1; }
timeout 30 xdotool search --sync --onlyvisible --name '^Настройки$' >/dev/null 2>&1 ||
  { echo "FAIL pressing «настройки» showed no settings window"; exit 1; }
echo "ok   «настройки» pressed over AT-SPI opens the window «Настройки»"

/usr/bin/python3 -W ignore - "$root/scripts" "$work/data/OrvikPortativUSB/history" "$(readlink "$work/ports/COM23")" <<'PY'
import sys
import time

sys.path.insert(0, sys.argv[1])
from atspi import Atspi, application, text_of, walk  # noqa: E402

folder, device = sys.argv[2], sys.argv[3]
failed = False


def settings_window():
    app = application("OrvikPortativUSB")
    if app is not None:
        for i in range(app.get_child_count()):
            top = app.get_child_at_index(i)
            if top is not None and top.get_name() == "Настройки":
                return top
    return None


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def check(ok, what):
    global failed
    print(("ok   " if ok else "FAIL ") + what)
    failed = failed or not ok


window = None
for _ in range(40):
    window = settings_window()
    if window is not None:
        break
    time.sleep(0.25)
if window is None:
    print("FAIL no accessible window «Настройки» over AT-SPI")
    sys.exit(1)

nodes = [node for _, node in walk(window)]
named = {}
for n in nodes:
    named.setdefault((n.get_role_name(), n.get_name() or ""), n)
print("     read: " + "; ".join(f"{role} «{name}»" for role, name in named if name))


def control(role, name):
    node = named.get((role, name))
    check(node is not None, f"{role} «{name}»")
    return node


auto = control("radio button", "искать автоматически")
chosen = control("radio button", "порт из списка:")
if auto is not None and chosen is not None:
    check(checked(auto) and not checked(chosen), "«искать автоматически» is the choice in force")
only = control("check box", "только этот порт")
if only is not None:
    check(not checked(only), "«только этот порт» is not ticked")
control("push button", "обновить")
keep = control("check box", "записывать считанные архивы в журнал")
if keep is not None:
    check(checked(keep), "the history is kept")
field = control("text", "папка:")
if field is not None:
    value = text_of(field)
    check(value == folder, f"the folder field reads «{value}»")
for name in ("выбрать...", "по умолчанию", "OK", "Отмена"):
    control("push button", name)
control("label", "папка:")

ports = None
for n in nodes:
    if n.get_name() == "последовательные порты этого компьютера":
        ports = n
check(ports is not None, f"the port list, as a {ports.get_role_name() if ports else 'control'}")
cells = [n for _, n in walk(ports)] if ports is not None else []
names = [c.get_name() for c in cells]
check("COM23" in names, "the list has a row «COM23»")
check(f"ссылка на {device}" in names, f"described «ссылка на {device}»")
check("Порт" in names and "Описание" in names, "its columns «Порт» and «Описание»")

# COM23 chosen through the list's selection, as a screen reader's user
# picks a row, and OK pressed through its action.
row = next((i for i, c in enumerate(cells) if c.get_name() == "COM23"), None)
if ports is not None and row is not None and "Table" in ports.get_interfaces():
    table_row = Atspi.Table.get_row_at_index(ports, cells[row].get_index_in_parent())
    Atspi.Table.add_row_selection(ports, table_row)
    time.sleep(0.5)
    check(checked(chosen), "choosing the row checks «порт из списка:»")
    ok = named.get(("push button", "OK"))
    if ok is not None:
        Atspi.Action.do_action(ok, 0)
else:
    check(False, "the port list offers its rows for selection")
sys.exit(1 if failed else 0)
PY

conf=$work/config/orvik/orvik.conf
for _ in $(seq 40); do grep -qx 'name=COM23' "$conf" 2>/dev/null && break; sleep 0.25; done
if grep -qx 'name=COM23' "$conf" 2>/dev/null; then
  echo "ok   OK saved the choice: $(tr '\n' ' ' <"$conf")"
else
  echo "FAIL the settings do not name COM23"
  cat "$conf" 2>/dev/null || true
  exit 1
fi
