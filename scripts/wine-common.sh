# What the scripts that run Windows programs under wine share; sourced, not
# run.

# wine_fresh_prefix DIR: a fresh 64-bit wine prefix in DIR for this run,
# quiet, with no desktop integration and no installers for Mono or Gecko.
wine_fresh_prefix() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# start_xvfb SCRATCH: a private Xvfb display of 1280 x 900 for this run,
# which the X server chooses itself; sets DISPLAY and xvfb_pid (the caller
# stops it). The server's log is SCRATCH/xvfb.log.
start_xvfb() {
  local scratch=$1
  exec 9>"$scratch/display"
  Xvfb -displayfd 9 -screen 0 1280x900x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s $scratch/display ]] && break; sleep 0.1; done
  [[ -s $scratch/display ]] || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
  export DISPLAY=:$(head -1 "$scratch/display")
  unset WAYLAND_DISPLAY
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

# xlsxwriter_windows_args ROOT: sets xlsx_args to the CMake argument that
# gives a Windows build libxlsxwriter for MinGW-w64 (scripts/xlsxwriter-windows.sh
# makes the prefix when its sources are there), or to nothing, with a note,
# when it cannot be had here: that build then writes no Excel workbooks.
# A failure to build it fails the caller.
xlsxwriter_windows_args() {
  local out status
  set +e
  out=$("$1/scripts/xlsxwriter-windows.sh" 2>&1)
  status=$?
  set -e
  xlsx_args=()
  case $status in
    0) xlsx_args=(-DORVIK_XLSXWRITER_PREFIX="$(tail -1 <<<"$out")") ;;
    3) echo "$out"; echo "the Windows build writes no Excel workbooks" ;;
    *) echo "$out"; exit 1 ;;
  esac
}

# wine_boot SCRATCH: starts the wine server of $WINEPREFIX and boots the
# prefix; on failure shows the boot's log (SCRATCH/wineboot.log) and ends
# the caller.
wine_boot() {
  mkdir -p "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1
  wineboot -i >"$1/wineboot.log" 2>&1 || { cat "$1/wineboot.log"; exit 1; }
}

# wine_stop: ends the wine server of $WINEPREFIX and waits until it is gone.
wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
