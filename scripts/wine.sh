#!/usr/bin/env bash
# Runs a Windows program under wine, the one way the tests do:
#
#   scripts/wine.sh PROGRAM.exe [ARGS...]
#
# in the wine session that ORVIK_WINE_SESSION names (scripts/wine-session.sh:
# its prefix and display), else in $WINEPREFIX or wine's own default prefix.
# The wine command is ORVIK_WINE, or the one wine_choose picks. The Windows
# builds run their test programs through it (cmake/mingw-w64-x86_64.cmake).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-common.sh"
[[ $# -ge 1 ]] || { echo "usage: scripts/wine.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }
[[ -n ${ORVIK_WINE_SESSION:-} && -f $ORVIK_WINE_SESSION/env ]] && wine_session_env "$ORVIK_WINE_SESSION"
wine_choose
exec "$ORVIK_WINE" "$@"
