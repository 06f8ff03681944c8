#!/usr/bin/env bash
# The archive download under wine against the same download on Linux, in one
# run: one simulated wide meter (orvik-sim, a 4 MiB archive from its
# generator, heading layout 3, 50 recordings) behind a pseudo-terminal;
# bench_link_download on Linux opens that pseudo-terminal directly, and
# bench_link_download.exe under wine opens COM1, which the wine prefix's
# dosdevices/com1 link leads to the same pseudo-terminal. The two take turns,
# one download each, RUNS times, so that a change in the machine's load
# falls on both alike. Prints every run, the two medians and their ratio;
# the target is a ratio of at most 3.
#
# The line runs at 115200 baud (speed index 3), the fastest the meter, the
# program and the simulator know. A pseudo-terminal does not hold bytes to
# any baud rate and the simulator sends as fast as it takes them, so a
# download takes what the program and the system (wine's serial layer
# included) spend per byte, not what the line would take: at 115200 baud a
# real line needs 364 s for 4 MiB, here it is a few seconds.
#
# Usage: bench/link/wine-ratio.sh [RUNS]        (default 5)
# Environment: ORVIK_BENCH_DIR (build folder, default build-win-gui/bench in
# the checkout: linux/ and windows/ beneath it, both Release builds, only the
# two programs built), ORVIK_JOBS (default 2), ORVIK_WINE (the wine command).
# Exit status 0 when every download went through (whatever the ratio).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/wine-common.sh"
dir=${ORVIK_BENCH_DIR:-$root/build-win-gui/bench}
runs=${1:-5}
jobs=${ORVIK_JOBS:-2}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS]" >&2; exit 2; }

wine_choose

echo "== builds in $dir"
common=(-DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_BENCH=ON)
cmake -S "$root" -B "$dir/linux" "${common[@]}" >/dev/null
cmake --build "$dir/linux" -j"$jobs" --target orvik-sim bench_link_download
cmake -S "$root" -B "$dir/windows" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" "${common[@]}" >/dev/null
cmake --build "$dir/windows" -j"$jobs" --target bench_link_download
linux_timer=$dir/linux/bench/link/bench_link_download
win_timer=$dir/windows/bench/link/bench_link_download.exe

# A fresh wine prefix, no display; the simulator and the wine server go away
# at the end, whatever happens.
scratch=$(mktemp -d)
wine_fresh_prefix "$scratch/prefix"
unset DISPLAY WAYLAND_DISPLAY
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  wine_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== wine prefix"
wine_boot "$scratch"

ports=$scratch/ports
mkdir -p "$ports" "$scratch/linux" "$scratch/windows"
"$dir/linux/tools/sim/orvik-sim" --port-dir "$ports" --port 1 --wide --speed-index 3 --generate 3:50:20964 \
  --ready-file "$ports/ready" >"$scratch/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [[ -s $ports/ready ]] && break; sleep 0.1; done
[[ -s $ports/ready ]] || { echo "the simulator did not start"; cat "$scratch/sim.log"; exit 1; }
rm -f "$WINEPREFIX/dosdevices/com1"
ln -s "$ports/COM1" "$WINEPREFIX/dosdevices/com1"

# One download on one side; prints its line and keeps its seconds.
linux_times=()
wine_times=()
one_run() {  # one_run linux|wine N
  local out seconds
  if [[ $1 == linux ]]; then
    out=$(cd "$scratch/linux" && ORVIK_PORT_DIR=$ports timeout 120 "$linux_timer" 1 1) ||
      { echo "the Linux download failed"; exit 1; }
  else
    out=$(cd "$scratch/windows" && timeout 300 "$ORVIK_WINE" "$win_timer" 1 1 2>&1 | tr -d '\r') ||
      { echo "the download under wine failed: $out"; exit 1; }
  fi
  seconds=$(awk -F'\t' '$1 == "median" { print $2 }' <<<"$out")
  [[ -n $seconds ]] || { echo "no time from the $1 download: $out"; exit 1; }
  echo "$1 run $2: $(head -1 <<<"$out" | sed 's/^run 1: //')"
  if [[ $1 == linux ]]; then linux_times+=("$seconds"); else wine_times+=("$seconds"); fi
}

echo "== $runs downloads of the 4 MiB archive on each side, taking turns"
for n in $(seq "$runs"); do
  one_run linux "$n"
  one_run wine "$n"
done
cmp -s "$scratch/linux/bigtmp.dat" "$scratch/windows/bigtmp.dat" ||
  { echo "the two downloads differ"; exit 1; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
linux_median=$(median "${linux_times[@]}")
wine_median=$(median "${wine_times[@]}")
awk -v l="$linux_median" -v w="$wine_median" -v n="$runs" 'BEGIN {
  r = w / l
  printf "Linux over a pseudo-terminal: median %.3f s of %d\n", l, n
  printf "wine through dosdevices:      median %.3f s of %d\n", w, n
  printf "ratio wine / Linux: %.2f (target at most 3: %s)\n", r, (r <= 3 ? "met" : "NOT MET")
}'
