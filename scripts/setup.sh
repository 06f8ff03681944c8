#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any of them is missing,
# and only those. Usage: scripts/setup.sh [run|test|windows|windows-gui|package|shots]
#   run      building and running the program
#   test     everything the test command needs (all of the below, faketime,
#            which freezes the clock for the history's keepers, and openpyxl,
#            which reads the Excel workbooks back)
#   windows  the Windows leg: the MinGW-w64 cross compiler and its zlib (for
#            libxlsxwriter), wine, GoogleTest's sources
#   windows-gui  the window program for Windows: the above, Debian's Qt host tools of
#            the Qt version built for Windows, its Russian translations, NSIS and
#            zip for the installer, Xvfb and the X tools the leg drives windows with
#            (xclip carries Cyrillic text into the Windows file dialog), the fonts
#            the window tests draw with
#   package  building and checking the Debian package
#   shots    taking the manual's pictures (scripts/manual-shots.sh)
set -euo pipefail

what=${1:-test}
build=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libgl-dev libxlsxwriter-dev
       fonts-liberation)
windows=(cmake g++ make mingw-w64 libz-mingw-w64-dev wine wine64 googletest)
windows_gui=("${windows[@]}" ninja-build qt6-base-dev qt6-base-dev-tools qt6-translations-l10n nsis zip imagemagick
             xvfb xauth xdotool xclip xz-utils fonts-liberation python3-openpyxl)
package=("${build[@]}" dpkg-dev desktop-file-utils groff-base man-db)
case $what in
  run) packages=("${build[@]}" xvfb xauth) ;;
  windows) packages=("${windows[@]}") ;;
  windows-gui) packages=("${windows_gui[@]}") ;;
  package) packages=("${package[@]}") ;;
  shots) packages=("${build[@]}" xvfb xdotool x11-utils imagemagick) ;;
  test) packages=("${package[@]}" "${windows_gui[@]}" libgtest-dev xvfb xauth poppler-utils xdotool imagemagick faketime
              dbus at-spi2-core python3-gi gir1.2-atspi-2.0 python3-openpyxl) ;;
  *) echo "usage: scripts/setup.sh [run|test|windows|windows-gui|package|shots]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
