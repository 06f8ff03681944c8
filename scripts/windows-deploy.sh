#!/usr/bin/env bash
# Gathers the Windows programs of a build with everything they need into one
# folder that runs as it is (there is no windeployqt without qttools), and
# packs it as a zip and as an installer (NSIS). Usage:
#
#   scripts/windows-deploy.sh BUILD QT_PREFIX OUT [--tests]
#
# BUILD is a Windows build of the window program (configured with the Qt
# prefix's qt-cmake); QT_PREFIX is the Qt for Windows it was built against.
# OUT receives:
#   orvik/                    the folder: orvik.exe, orvik-export.exe,
#                             orvik-linkcheck.exe, lvtkdriver.exe, the Qt and
#                             MinGW runtime DLLs they link, platforms/,
#                             styles/, translations/qtbase_ru.qm, qt.conf,
#                             the operator's manual in doc/ (its pages
#                             and pictures), where F1 finds it, and licenses/
#                             with the licence texts of everything shipped,
#                             as "о программе" names them
#   orvik-VERSION-win64.zip   that folder packed
#   orvik-VERSION-setup.exe   the installer (scripts/../dist/windows/orvik.nsi)
# --tests also puts the offscreen platform beside the programs (what the
# window tests under wine run on), the window test programs of the build
# (tests/app and tests/views, *_tests.exe) with the DLLs they link, and the
# manual's sources as orvik-doc/ (the help test reads them) and fonts in
# lib/fonts/ (Liberation Sans and Mono, where the offscreen platform looks
# for them on Windows), and makes no zip and no installer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
[[ $# -ge 3 ]] || { echo "usage: scripts/windows-deploy.sh BUILD QT_PREFIX OUT [--tests]" >&2; exit 2; }
build=$(cd "$1" && pwd)
qt=$(cd "$2" && pwd)
out=$3
tests=0
[[ ${4:-} == --tests ]] && tests=1

mingw=x86_64-w64-mingw32
translations=/usr/share/qt6/translations
version=$(sed -n 's/^project(orvik VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

dest=$out/orvik
rm -rf "$dest"
mkdir -p "$dest/platforms" "$dest/styles" "$dest/translations"

programs=(src/app/orvik.exe tools/export/orvik-export.exe tools/linkcheck/orvik-linkcheck.exe
          tools/lvtkdriver/lvtkdriver.exe)
for p in "${programs[@]}"; do
  [[ -f $build/$p ]] || { echo "windows-deploy: $build/$p is not built" >&2; exit 1; }
  cp "$build/$p" "$dest/"
done
if [[ $tests -eq 1 ]]; then
  for t in "$build"/tests/app/*_tests.exe "$build"/tests/views/*_tests.exe; do
    if [[ -f $t ]]; then cp "$t" "$dest/"; fi
  done
  cp -r "$root/doc" "$dest/orvik-doc"
  # The offscreen platform on Windows reads its fonts from lib/fonts under
  # the prefix (qt.conf: this folder): the Liberation fonts the windows ask
  # for where Arial and Courier New are missing (Debian's fonts-liberation),
  # and no other, so that nothing wider stands in for them.
  mkdir -p "$dest/lib/fonts"
  cp /usr/share/fonts/truetype/liberation/Liberation{Sans,Mono}-*.ttf "$dest/lib/fonts/"
else
  # The manual beside the programs, as F1 looks for it: its pages and its
  # pictures, nothing else of the folder.
  mkdir -p "$dest/doc/images"
  cp "$root"/doc/*.md "$dest/doc/"
  cp "$root"/doc/images/*.png "$dest/doc/images/"
fi
cp "$qt/plugins/platforms/qwindows.dll" "$dest/platforms/"
[[ $tests -eq 1 ]] && cp "$qt/plugins/platforms/qoffscreen.dll" "$dest/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dest/styles/"
cp "$translations/qtbase_ru.qm" "$dest/translations/"
# Qt looks for its plugins beside the program and, told by qt.conf, for its
# translations in translations/ there.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$dest/qt.conf"
# The licence texts of what is shipped, as "о программе" names them: the
# GNU GPL 3 (the programs), the GNU LGPL 3 (Qt), the Mozilla
# Public License 2.0 (tmpfileplus), the notices of zlib and of the MinGW-w64
# runtime (its libraries, winpthreads, and GCC's with the runtime library
# exception), from Debian's copies.
mkdir -p "$dest/licenses"
cp /usr/share/common-licenses/GPL-3 "$dest/licenses/GPL-3.txt"
cp /usr/share/common-licenses/LGPL-3 "$dest/licenses/LGPL-3.txt"
cp /usr/share/common-licenses/MPL-2.0 "$dest/licenses/MPL-2.0.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$dest/licenses/zlib.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$dest/licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dest/licenses/gcc.txt"
# libxlsxwriter is linked into the programs statically; its BSD licence asks
# for its notice to go with them, and its License.txt holds those of the
# code it carries (minizip, tmpfileplus, MD5, queue.h and tree.h). The build
# remembers the prefix it used.
xlsx_prefix=$(sed -n 's/^ORVIK_XLSXWRITER_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [[ -n $xlsx_prefix ]]; then
  cp "$xlsx_prefix/share/doc/libxlsxwriter/License.txt" "$dest/licenses/libxlsxwriter.txt"
fi

# Every DLL the programs and plugins link (scripts/wine-common.sh).
copied=$(windows_dlls "$qt" "$dest" "$dest"/*.exe "$dest"/platforms/*.dll "$dest"/styles/*.dll)
# The runtime DLLs come with their symbol tables; nobody debugs from them here.
find "$dest" -name '*.dll' -o -name '*.exe' | xargs "$mingw-strip" --strip-unneeded
echo "windows-deploy: $dest ($(du -sh "$dest" | cut -f1)):$copied"

[[ $tests -eq 1 ]] && exit 0

zip_name=orvik-$version-win64.zip
rm -f "$out/$zip_name"
(cd "$out" && zip -qr9 "$zip_name" orvik)
echo "windows-deploy: $out/$zip_name ($(du -h "$out/$zip_name" | cut -f1))"

setup_name=orvik-$version-setup.exe
convert "$root/dist/orvik-32.png" "$out/orvik.ico"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE="$(cd "$dest" && pwd)" -DICON="$(cd "$out" && pwd)/orvik.ico" \
  -DOUTFILE="$(cd "$out" && pwd)/$setup_name" "$root/dist/windows/orvik.nsi"
echo "windows-deploy: $out/$setup_name ($(du -h "$out/$setup_name" | cut -f1))"
