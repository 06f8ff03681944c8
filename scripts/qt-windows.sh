#!/usr/bin/env bash
# Makes the Qt 6.4.2 prefix for 64-bit Windows (MinGW-w64, shared, release)
# that the Windows build of the program is configured against, and prints its
# path on the last line of its output. Usage:
#
#   scripts/qt-windows.sh [--check]
#
# The prefix is $ORVIK_QT_WINDOWS (default ~/.cache/orvik/qt-6.4.2-mingw-w64).
# A prefix already there is used as it is. Otherwise it is made in the first
# of these ways that can work:
#
#   1. from an archive of a prefix, $ORVIK_QT_WINDOWS_ARCHIVE (a .tar.xz whose
#      top folder is qt-mingw/), unpacked and checked;
#   2. from sources (about 17 minutes on 2 cores): qtbase from Debian's
#      source package qt6-base (apt-get source; needs a deb-src entry in apt's
#      sources). Debian's own Qt 6.4.2 host tools (qt6-base-dev,
#      qt6-base-dev-tools) serve as the host Qt. The build folders go into
#      $ORVIK_QT_WINDOWS_WORK (default: a temporary folder, removed
#      afterwards).
#
# When neither can work the script says why and exits with status 3, so that
# a caller can tell "cannot have Qt for Windows here" (3) from a failure (1).
# --check does only the checks: it exits 0 when a prefix is there or could be
# made, 3 when not, and makes nothing.
#
# Environment: ORVIK_JOBS (parallel build jobs, default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${ORVIK_QT_WINDOWS:-$HOME/.cache/orvik/qt-6.4.2-mingw-w64}
archive=${ORVIK_QT_WINDOWS_ARCHIVE:-}
jobs=${ORVIK_JOBS:-$(nproc)}
qt_version=6.4.2

check_only=0
case ${1:-} in
  "") ;;
  --check) check_only=1 ;;
  *) echo "usage: scripts/qt-windows.sh [--check]" >&2; exit 2 ;;
esac

cannot() {
  echo "qt-windows: cannot make Qt for Windows: $*" >&2
  exit 3
}

# A Qt prefix for Windows as the program needs it: qt-cmake, the modules the
# program links (as DLLs and CMake packages), the platform and style plugins.
looks_like_prefix() {
  local p=$1 f
  for f in bin/qt-cmake lib/cmake/Qt6/qt.toolchain.cmake \
           bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6PrintSupport.dll bin/Qt6Test.dll \
           lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake \
           plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll plugins/styles/qwindowsvistastyle.dll; do
    [[ -e $p/$f ]] || { echo "qt-windows: $p has no $f" >&2; return 1; }
  done
  grep -q "PACKAGE_VERSION \"$qt_version\"" "$p/lib/cmake/Qt6Core/Qt6CoreConfigVersionImpl.cmake" 2>/dev/null ||
    { echo "qt-windows: $p is not Qt $qt_version" >&2; return 1; }
}

# The prefix's tools run on this machine from Debian's Qt of the same version
# (QT_HOST_PATH=/usr), and the program is compiled with Debian's MinGW-w64.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
[[ $host_version == "$qt_version"* ]] ||
  cannot "the host Qt tools must be Debian's qt6-base-dev-tools $qt_version (found: ${host_version:-none}); run scripts/setup.sh windows-gui"
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  cannot "no MinGW-w64 C++ compiler (x86_64-w64-mingw32-g++-posix); run scripts/setup.sh windows-gui"

if [[ -d $prefix ]] && looks_like_prefix "$prefix" 2>/dev/null; then
  [[ $check_only -eq 1 ]] && { echo "qt-windows: $prefix is there"; exit 0; }
  echo "$prefix"
  exit 0
fi
[[ -e $prefix ]] && cannot "$prefix is there but is not a Qt $qt_version prefix for Windows; remove it first"

# 1. From an archive of a prefix.
if [[ -n $archive ]]; then
  [[ -f $archive ]] || cannot "ORVIK_QT_WINDOWS_ARCHIVE=$archive is not a file"
  top=$(set +o pipefail; tar tJf "$archive" 2>/dev/null | head -1)
  [[ ${top%%/*} == qt-mingw ]] || cannot "$archive does not hold a qt-mingw/ folder (its first entry is $top)"
  if [[ $check_only -eq 1 ]]; then echo "qt-windows: would unpack $archive"; exit 0; fi
  echo "qt-windows: unpacking $archive" >&2
  mkdir -p "$(dirname "$prefix")"
  unpack=$(mktemp -d "$(dirname "$prefix")/.qt-unpack.XXXXXX")
  trap 'rm -rf "$unpack"' EXIT
  tar xJf "$archive" -C "$unpack"
  looks_like_prefix "$unpack/qt-mingw" || cannot "$archive does not hold a Qt $qt_version prefix for Windows"
  mv "$unpack/qt-mingw" "$prefix"
  echo "$prefix"
  exit 0
fi

# 2. From sources. Everything that can stop it is checked before the long
# build starts.
command -v ninja >/dev/null || cannot "no ninja (Debian package ninja-build)"
if ! apt-get source --print-uris qt6-base 2>/dev/null | grep -q "qt6-base_$qt_version"; then
  cannot "apt knows no source package qt6-base $qt_version: add a deb-src entry for bookworm to apt's sources (Types: deb deb-src in /etc/apt/sources.list.d/debian.sources) and run apt-get update, or give ORVIK_QT_WINDOWS_ARCHIVE"
fi
if [[ $check_only -eq 1 ]]; then echo "qt-windows: would build Qt $qt_version from sources"; exit 0; fi

work=${ORVIK_QT_WINDOWS_WORK:-}
if [[ -z $work ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cd "$work"
echo "qt-windows: building Qt $qt_version for Windows in $work (about 17 minutes)" >&2

# Debian's original tarball, without Debian's patches: the patches are for
# the Linux build.
apt-get source --download-only qt6-base="$(apt-cache showsrc qt6-base | sed -n "s/^Version: \($qt_version[^ ]*\)$/\1/p" | head -1)" >/dev/null
tar xJf qt6-base_"$qt_version"+dfsg.orig.tar.xz

# The project's toolchain file, without its static runtime: Qt is a set of
# DLLs sharing one C++ runtime.
cmake -S qtbase-everywhere-src-$qt_version -B build-qtbase -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_tabletevent=OFF
ninja -C build-qtbase -j"$jobs"
cmake --install build-qtbase >/dev/null

looks_like_prefix "$prefix" || { echo "qt-windows: the build did not give a complete prefix in $prefix" >&2; exit 1; }
echo "$prefix"
