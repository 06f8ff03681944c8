# The one way the scripts start an X display of their own; sourced, not run.

# start_xvfb SCRATCH [WIDTHxHEIGHT]: a private Xvfb display (default
# 1280x900) whose number the X server chooses itself (-displayfd: no race
# with another display starting at the same time); sets and exports DISPLAY
# and sets xvfb_pid (the caller stops it). The server's log is
# SCRATCH/xvfb.log; it holds no descriptor of the caller's but its log, so
# it may outlive the caller.
start_xvfb() {
  local scratch=$1 size=${2:-1280x900}
  : >"$scratch/display"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp 9>"$scratch/display" </dev/null >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
  [[ -s $scratch/display ]] || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -1 "$scratch/display")
  unset WAYLAND_DISPLAY
}
