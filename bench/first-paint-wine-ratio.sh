#!/usr/bin/env bash
# The first paint of a large recording under wine against Linux, in one run:
# bench-chart (the chart window) and bench-text (the value table), each built
# for Linux and for 64-bit Windows (Release; the Windows one against the Qt
# for MinGW-w64 of scripts/qt-windows.sh), both on the offscreen platform at
# the same window size. The two sides take turns, one whole benchmark each,
# RUNS times, so that a change in the machine's load falls on both alike.
# From each run the benchmark's own median "timer to first painted" figure
# is kept, and for the chart its "zoom step with repaint" too; the script
# prints every run, the medians of each side and their ratio per window and
# figure. The targets: the chart under wine at most 1.5x Linux (first paint
# and zoom), the value table at most 2x.
#
# Usage: bench/first-paint-wine-ratio.sh [RUNS] [RECORDS]   (default 3, 1000000)
# Environment: ORVIK_BENCH_DIR (build folder, default build-win-gui/paint-bench
# in the checkout: linux/ and windows/ beneath it, only the two benchmarks
# built), ORVIK_JOBS (default 2), ORVIK_WINE (the wine command).
# Exit status 0 when every run painted (whatever the ratios).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
dir=${ORVIK_BENCH_DIR:-$root/build-win-gui/paint-bench}
runs=${1:-3}
records=${2:-1000000}
jobs=${ORVIK_JOBS:-2}
[[ $runs =~ ^[1-9][0-9]*$ && $records =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS] [RECORDS]" >&2; exit 2; }
benches=(bench-chart bench-text)

wine_choose

echo "== Qt for Windows"
qt=$("$root/scripts/qt-windows.sh" | tail -1)
[[ -x $qt/bin/qt-cmake ]] || { echo "no Qt for Windows at '$qt'"; exit 1; }

echo "== builds in $dir"
common=(-DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_BENCH=ON)
cmake -S "$root" -B "$dir/linux" "${common[@]}" >/dev/null
cmake --build "$dir/linux" -j"$jobs" --target "${benches[@]}"
"$qt/bin/qt-cmake" -S "$root" -B "$dir/windows" -G Ninja \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${common[@]}" >/dev/null
cmake --build "$dir/windows" -j"$jobs" --target "${benches[@]}"

# The Windows benchmarks in one folder with the DLLs they link, the
# offscreen platform and the fonts it reads there (as the window tests run).
scratch=$(mktemp -d)
win=$scratch/win
mkdir -p "$win/platforms" "$win/lib/fonts"
for b in "${benches[@]}"; do cp "$dir/windows/bench/${b#bench-}/$b.exe" "$win/"; done
cp "$qt/plugins/platforms/qoffscreen.dll" "$win/platforms/"
cp /usr/share/fonts/truetype/liberation/Liberation{Sans,Mono}-*.ttf "$win/lib/fonts/"
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$win/qt.conf"
windows_dlls "$qt" "$win" "$win"/*.exe "$win"/platforms/*.dll

wine_fresh_prefix "$scratch/prefix"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wine_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
echo "== wine prefix"
wine_boot "$scratch"

# One whole benchmark on one side; prints its first paint, and for the
# chart its zoom step after a blank. A benchmark's exit status says whether
# it met its own targets, which is not asked here: the figures must be
# there, and the run must end in time.
figure() {  # figure BENCH linux|wine
  local out ms zoom status=0
  if [[ $2 == linux ]]; then
    out=$(cd "$scratch" && QT_QPA_PLATFORM=offscreen timeout 900 "$dir/linux/bench/${1#bench-}/$1" "$records" 2>&1) ||
      status=$?
  else
    out=$(cd "$scratch" && timeout 1800 "$ORVIK_WINE" "$win/$1.exe" "$records" 2>&1 | tr -d '\r') || status=$?
  fi
  [[ $status -ne 124 ]] || { echo "$1 ran out of time ($2)" >&2; return 1; }
  ms=$(sed -n 's/^ *timer to first painted [a-z]*: *\(median \)\{0,1\}\([0-9.]*\) ms.*/\2/p' <<<"$out" | head -1)
  [[ -n $ms ]] || { echo "no first paint in the $2 output of $1: $out" >&2; return 1; }
  if [[ $1 == bench-chart ]]; then
    zoom=$(sed -n 's/^ *zoom step with repaint: *\([0-9.]*\) ms.*/\1/p' <<<"$out" | head -1)
    [[ -n $zoom ]] || { echo "no zoom step in the $2 output of $1: $out" >&2; return 1; }
    ms="$ms $zoom"
  fi
  echo "$ms"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() {  # ratio BENCH WHAT LINUX_MS WINE_MS TARGET
  awk -v b="$1" -v what="$2" -v l="$3" -v w="$4" -v t="$5" 'BEGIN {
    r = w / l
    printf "%s %s: Linux median %.1f ms, wine median %.1f ms, ratio %.2f (target at most %s: %s)\n",
           b, what, l, w, r, t, (r <= t ? "met" : "NOT MET")
  }'
}
for b in "${benches[@]}"; do
  echo "== $b, $records records, $runs runs on each side, taking turns"
  linux_ms=()
  wine_ms=()
  linux_zoom=()
  wine_zoom=()
  for n in $(seq "$runs"); do
    read -r l lz <<<"$(figure "$b" linux)"
    read -r w wz <<<"$(figure "$b" wine)"
    [[ -n $l && -n $w ]] || exit 1
    echo "run $n: Linux $l ms, wine $w ms${lz:+ (zoom step: Linux $lz ms, wine $wz ms)}"
    linux_ms+=("$l")
    wine_ms+=("$w")
    [[ -n ${lz:-} ]] && linux_zoom+=("$lz") && wine_zoom+=("$wz")
  done
  target=2
  [[ $b == bench-chart ]] && target=1.5
  ratio "$b" "first paint" "$(median "${linux_ms[@]}")" "$(median "${wine_ms[@]}")" "$target"
  if [[ ${#linux_zoom[@]} -gt 0 ]]; then
    ratio "$b" "zoom step" "$(median "${linux_zoom[@]}")" "$(median "${wine_zoom[@]}")" "$target"
  fi
done
