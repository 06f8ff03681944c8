#!/usr/bin/env bash
# A wine session for the tests of a Windows build: a fresh wine prefix whose
# server stays up, and, when asked, a private X display for its windows.
# The Windows presets' tests start one through their fixture
# (wine_session_start and wine_session_stop in tests/CMakeLists.txt), so
# that ctest runs any of them, or one alone, with nothing made by hand.
#
#   scripts/wine-session.sh start DIR [--display]
#       a fresh prefix in DIR/prefix, booted, its server left running; with
#       --display also an Xvfb display, on which wine places, frames and
#       maximizes the windows itself (as Windows does: no window manager
#       runs there). Writes the session's environment to DIR/env. A session
#       left in DIR before is stopped first.
#   scripts/wine-session.sh stop DIR
#       ends the wine server and the display and removes the prefix (the
#       logs stay in DIR).
#   scripts/wine-session.sh run DIR COMMAND [ARGS...]
#       COMMAND in the session's environment (WINEPREFIX, DISPLAY, ORVIK_WINE
#       and ORVIK_WINE_SESSION), or in the caller's when no session is there.
#
# scripts/wine.sh runs a Windows program in the session that
# ORVIK_WINE_SESSION names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-common.sh"

usage() { echo "usage: scripts/wine-session.sh start DIR [--display] | stop DIR | run DIR COMMAND..." >&2; exit 2; }
[[ $# -ge 2 ]] || usage
what=$1
dir=$2
shift 2

stop() {
  [[ -f $dir/env ]] || return 0
  (
    wine_session_env "$dir"
    wine_stop
    if [[ -s $dir/xvfb.pid ]]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; fi
  )
  rm -f "$dir/env" "$dir/xvfb.pid"
  rm -rf "$dir/prefix"
}

case $what in
  start)
    display=0
    case ${1:-} in
      "") ;;
      --display) display=1 ;;
      *) usage ;;
    esac
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    wine_choose
    wine_fresh_prefix "$dir/prefix"
    if [[ $display -eq 1 ]]; then
      start_xvfb "$dir"
      echo "$xvfb_pid" >"$dir/xvfb.pid"
    else
      unset DISPLAY WAYLAND_DISPLAY
    fi
    started=$SECONDS
    wine_boot "$dir"
    if [[ $display -eq 1 ]]; then
      # Without a window manager a window that wine leaves to one gets no
      # frame, and a maximized one keeps its normal size with its contents
      # cut off. Unmanaged, wine frames, places and maximizes the windows
      # itself, as Windows does (and the screenshots show that).
      "$ORVIK_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
    fi
    {
      for name in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES ORVIK_WINE; do printf '%s=%q\n' "$name" "${!name}"; done
      [[ $display -eq 1 ]] && printf 'DISPLAY=%q\n' "$DISPLAY"
      printf 'ORVIK_WINE_SESSION=%q\n' "$dir"
    } >"$dir/env"
    echo "wine session in $dir: prefix made in $((SECONDS - started)) s${DISPLAY:+, display $DISPLAY}"
    ;;
  stop)
    [[ $# -eq 0 ]] || usage
    stop
    ;;
  run)
    [[ $# -ge 1 ]] || usage
    [[ -f $dir/env ]] && wine_session_env "$dir"
    exec "$@"
    ;;
  *) usage ;;
esac
