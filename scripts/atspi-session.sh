# Sourced by the AT-SPI checks: atspi_session SELF BUILD FIRST LAST runs SELF
# again (with ORVIK_ATSPI_INNER=1 and BUILD) on a display of its own (a free
# number from FIRST to LAST, under Xvfb) inside a session bus of its own, and
# exits with its status. Inside that second run it returns at once.
atspi_session() {
  [[ -n ${ORVIK_ATSPI_INNER:-} ]] && return 0
  local self=$1 build=$2 display="" n
  for n in $(seq "$3" "$4"); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
  done
  [[ -n $display ]] || { echo "$(basename "$self"): no free display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
  local status=0
  DISPLAY=$display ORVIK_ATSPI_INNER=1 dbus-run-session -- "$self" "$build" || status=$?
  exit "$status"
}
