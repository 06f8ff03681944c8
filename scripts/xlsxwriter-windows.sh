#!/usr/bin/env bash
# Makes the libxlsxwriter prefix for 64-bit Windows (MinGW-w64, static
# library) that the Windows build links for its Excel workbooks, and prints
# its path on the last line of its output. Usage:
#
#   scripts/xlsxwriter-windows.sh [--check]
#
# The prefix is $ORVIK_XLSXWRITER_WINDOWS (default
# ~/.cache/orvik/libxlsxwriter-1.1.4-mingw-w64). A prefix already there is
# used as it is. Otherwise it is built (a few seconds) from the sources in
# $ORVIK_XLSXWRITER_SOURCE (default: libxlsxwriter-1.1.4.tar.xz in
# ../shared/deps beside the checkout), checked against their sha256, with
# Debian's MinGW-w64 and its zlib (libz-mingw-w64-dev). The library's
# licence goes into the prefix as share/doc/libxlsxwriter/License.txt, for
# the Windows build to ship.
#
# When it cannot be made (no sources, no cross compiler or zlib) the script
# says why and exits with status 3, so that a caller can tell "no
# libxlsxwriter for Windows here" (3) from a failure (1). --check does only
# the checks: 0 when a prefix is there or could be made, 3 when not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=1.1.4
prefix=${ORVIK_XLSXWRITER_WINDOWS:-$HOME/.cache/orvik/libxlsxwriter-$version-mingw-w64}
source=${ORVIK_XLSXWRITER_SOURCE:-$root/../shared/deps/libxlsxwriter-$version.tar.xz}
sha256=2ba8185a069666f6a72b411d4de333ae89364db1a942b081aed9f0acc824fe01

check_only=0
case ${1:-} in
  "") ;;
  --check) check_only=1 ;;
  *) echo "usage: scripts/xlsxwriter-windows.sh [--check]" >&2; exit 2 ;;
esac

cannot() {
  echo "xlsxwriter-windows: cannot make libxlsxwriter for Windows: $*" >&2
  exit 3
}

looks_like_prefix() {
  local f
  for f in lib/libxlsxwriter.a include/xlsxwriter.h share/doc/libxlsxwriter/License.txt; do
    [[ -e $1/$f ]] || return 1
  done
  grep -q "LXW_VERSION \"$version\"" "$1/include/xlsxwriter.h"
}

if [[ -d $prefix ]] && looks_like_prefix "$prefix"; then
  [[ $check_only -eq 1 ]] && { echo "xlsxwriter-windows: $prefix is there"; exit 0; }
  echo "$prefix"
  exit 0
fi
[[ -e $prefix ]] && cannot "$prefix is there but is not a libxlsxwriter $version prefix; remove it first"
[[ -f $source ]] || cannot "no sources at $source (set ORVIK_XLSXWRITER_SOURCE)"
command -v x86_64-w64-mingw32-gcc-posix >/dev/null || command -v x86_64-w64-mingw32-gcc >/dev/null ||
  cannot "no MinGW-w64 C compiler; run scripts/setup.sh windows"
[[ -f /usr/x86_64-w64-mingw32/include/zlib.h ]] ||
  cannot "no zlib for MinGW-w64 (Debian: libz-mingw-w64-dev); run scripts/setup.sh windows"
[[ $check_only -eq 1 ]] && { echo "xlsxwriter-windows: can be made from $source"; exit 0; }

echo "$sha256  $source" | sha256sum -c --quiet - || cannot "$source is not the expected archive"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar xJf "$source" -C "$work"
# The prefix is made beside its final place and renamed into it, so that a
# build that fails half-way leaves nothing that looks like a prefix.
mkdir -p "$(dirname "$prefix")"
partial=$prefix.partial.$$
cmake -S "$work/libxlsxwriter-$version" -B "$work/build" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$partial" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_SHARED_LIBS=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j"${ORVIK_JOBS:-2}" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
cmake --install "$work/build" >/dev/null
install -D -m 644 "$work/libxlsxwriter-$version/License.txt" "$partial/share/doc/libxlsxwriter/License.txt"
looks_like_prefix "$partial" || { rm -rf "$partial"; echo "xlsxwriter-windows: the build made no usable prefix" >&2; exit 1; }
mv -T "$partial" "$prefix"
echo "$prefix"
