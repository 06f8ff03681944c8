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
