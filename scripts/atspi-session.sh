# Sourced by the AT-SPI checks: atspi_session SELF BUILD runs SELF again
# (with ORVIK_ATSPI_INNER=1 and BUILD) on a display of its own (Xvfb,
# scripts/xvfb.sh) inside a session bus of its own, and exits with its
# status. Inside that second run it returns at once.
atspi_session() {
  [[ -n ${ORVIK_ATSPI_INNER:-} ]] && return 0
  local self=$1 build=$2 scratch
  scratch=$(mktemp -d)
  xvfb_pid=
  . "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
  trap '[[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }; rm -rf "'"$scratch"'"' EXIT
  start_xvfb "$scratch" 1024x768
  local status=0
  ORVIK_ATSPI_INNER=1 dbus-run-session -- "$self" "$build" || status=$?
  exit "$status"
}

# Sourced likewise: atspi_meter_and_program NAME SIM_ARGS... starts BUILD's
# orvik-sim as a meter on port 3 (with SIM_ARGS) and then the program, in a
# scratch folder $work that goes at the end with both; the program speaks
# AT-SPI on the X display. Sets $work, $meter and $program; NAME leads its
# messages. Needs $build, and $sim and $orvik built.
atspi_meter_and_program() {
  local name=$1
  shift
  work=$(mktemp -d)
  program=""
  meter=""
  trap 'for pid in $program $meter; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
  export ORVIK_HISTORY_DIR=$work/history ORVIK_PORT_DIR=$work/ports LANG=C.UTF-8 LC_ALL=C.UTF-8
  mkdir "$work/ports"
  "$sim" --port-dir "$work/ports" --port 3 "$@" --ready-file "$work/ports/ready" >"$work/sim.log" 2>&1 &
  meter=$!
  for _ in $(seq 100); do [[ -s $work/ports/ready ]] && break; sleep 0.05; done
  [[ -s $work/ports/ready ]] || { echo "$name: the simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
  (cd "$work" && exec "$orvik") >"$work/orvik.log" 2>&1 &
  program=$!
}
