# What the scripts that run Windows programs under wine share; sourced, not
# run.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# wine_choose: the wine command, in ORVIK_WINE (exported), unless that names
# one already (scripts/wine.sh, which runs through this, is none): wine64
# when there is one, else Debian's /usr/lib/wine/wine64, else wine.
wine_choose() {
  [[ $(basename "${ORVIK_WINE:-}") == wine.sh ]] && unset ORVIK_WINE
  if [[ -z ${ORVIK_WINE:-} ]]; then
    if command -v wine64 >/dev/null; then ORVIK_WINE=wine64
    elif [[ -x /usr/lib/wine/wine64 ]]; then ORVIK_WINE=/usr/lib/wine/wine64
    else ORVIK_WINE=wine
    fi
  fi
  export ORVIK_WINE
}

# wine_session_env DIR: the environment of the wine session in DIR, as
# scripts/wine-session.sh wrote it: its prefix, its display (or none), its
# wine command.
wine_session_env() {
  unset DISPLAY WAYLAND_DISPLAY
  set -a
  . "$1/env"
  set +a
}

# wine_fresh_prefix DIR: a fresh 64-bit wine prefix in DIR for this run,
# quiet, with no desktop integration and no installers for Mono or Gecko.
wine_fresh_prefix() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# windows_dlls QT_PREFIX DEST FILE...: copies into DEST every DLL that the
# Windows programs and plugins FILE... link, and those that these link in
# turn, found by walking their import tables in the Qt prefix's bin/ and the
# MinGW runtime's folders. DLLs of Windows itself are found in none of them
# and stay out. Prints the names copied.
windows_dlls() {
  local qt=$1 dest=$2
  shift 2
  local mingw=x86_64-w64-mingw32
  local gcc_runtime
  gcc_runtime=$(dirname "$($mingw-g++-posix -print-libgcc-file-name)")
  local dll_dirs=("$qt/bin" "$gcc_runtime" "/usr/$mingw/lib" "/usr/lib/gcc/$mingw/12-posix")
  local copied=" " pending=("$@") file dll dir
  while [[ ${#pending[@]} -gt 0 ]]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while read -r dll; do
      [[ $copied == *" ${dll,,} "* ]] && continue
      for dir in "${dll_dirs[@]}"; do
        if [[ -f $dir/$dll ]]; then
          cp "$dir/$dll" "$dest/"
          copied+="${dll,,} "
          pending+=("$dest/$dll")
          break
        fi
      done
    done < <($mingw-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done
  echo "$copied"
}

# xlsxwriter_windows_prefix ROOT: exports ORVIK_XLSXWRITER_PREFIX, the
# libxlsxwriter for MinGW-w64 that the Windows presets build with
# (scripts/xlsxwriter-windows.sh makes the prefix when its sources are
# there), or empty, with a note, when it cannot be had here: that build then
# writes no Excel workbooks. A failure to build it fails the caller.
xlsxwriter_windows_prefix() {
  local out status
  set +e
  out=$("$1/scripts/xlsxwriter-windows.sh" 2>&1)
  status=$?
  set -e
  export ORVIK_XLSXWRITER_PREFIX=
  case $status in
    0) ORVIK_XLSXWRITER_PREFIX=$(tail -1 <<<"$out"); echo "$ORVIK_XLSXWRITER_PREFIX" ;;
    3) echo "$out"; echo "the Windows build writes no Excel workbooks" ;;
    *) echo "$out"; exit 1 ;;
  esac
}

# wine_boot SCRATCH: starts the wine server of $WINEPREFIX, to stay up until
# wine_stop, and boots the prefix; on failure shows the boot's log
# (SCRATCH/wineboot.log) and ends the caller.
wine_boot() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >"$1/wineboot.log" 2>&1 || { cat "$1/wineboot.log"; exit 1; }
}

# wine_stop: ends the wine server of $WINEPREFIX and waits until it is gone.
wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
