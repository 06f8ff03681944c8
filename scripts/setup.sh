#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any of them is missing,
# and only those. Usage: scripts/setup.sh [run|test|windows|windows-gui|package|shots|share]
#   run      building and running the program
#   test     everything the test command needs (all of the below, faketime,
#            which freezes the clock for the history's keepers, openpyxl,
#            which reads the Excel workbooks back, clang with libFuzzer for
#            the fuzz targets' regression runs, clang-format, which checks the
#            formatting of what a change touches, and the Russian locale
#            ru_RU.UTF-8, generated from Debian's locales, under which the
#            writers and windows are tested too)
#   windows  the Windows leg: the MinGW-w64 cross compiler and its zlib (for
#            libxlsxwriter), wine, GoogleTest's sources, Ninja
#   windows-gui  the window program for Windows: the above, Debian's Qt host tools of
#            the Qt version built for Windows, its Russian translations, NSIS and
#            zip for the installer, Xvfb and the X tools the leg drives windows with
#            (xclip carries Cyrillic text into the Windows file dialog), the fonts
#            the window tests draw with, pefile (the programs' version information),
#            pytest (which runs the leg's checks, tests/windows-gui)
#   package  building and checking the Debian package (lintian), and trying it
#            on a fresh Debian (mmdebstrap; its window under Xvfb)
#   shots    taking the manual's pictures (scripts/manual-shots.sh)
#   share    the history on real network shares on this machine (scripts/share-leg.sh):
#            Samba mounted through smbnetfs, sshd mounted through sshfs, both FUSE
set -euo pipefail

what=${1:-test}
build=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libgl-dev libxlsxwriter-dev
       fonts-liberation fonts-dejavu-core)
windows=(cmake g++ make ninja-build mingw-w64 libz-mingw-w64-dev wine wine64 googletest)
windows_gui=("${windows[@]}" qt6-base-dev qt6-base-dev-tools qt6-translations-l10n nsis zip imagemagick
             xvfb xauth xdotool xclip xz-utils fonts-liberation python3-openpyxl python3-pefile python3-pytest)
package=("${build[@]}" dpkg-dev desktop-file-utils groff-base man-db lintian mmdebstrap xvfb xauth xdotool imagemagick)
share=(samba smbclient smbnetfs sshfs openssh-server openssh-client fuse3 faketime)
case $what in
  run) packages=("${build[@]}" xvfb xauth) ;;
  windows) packages=("${windows[@]}") ;;
  windows-gui) packages=("${windows_gui[@]}") ;;
  package) packages=("${package[@]}") ;;
  shots) packages=("${build[@]}" xvfb xdotool x11-utils imagemagick) ;;
  share) packages=("${share[@]}") ;;
  test) packages=("${package[@]}" "${windows_gui[@]}" libgtest-dev xvfb xauth poppler-utils gnumeric libreoffice-calc-nogui xdotool imagemagick faketime
              dbus at-spi2-core python3-gi gir1.2-atspi-2.0 python3-openpyxl locales clang libclang-rt-14-dev clang-format
              "${share[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|test|windows|windows-gui|package|shots|share]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# apt-get ARGS...: apt-get as root, which waits while another install holds
# the package manager's locks (dpkg's, or apt's lists or archives) rather
# than failing at once: dpkg's lock through apt's own time-out, the others
# by trying again, for up to ten minutes in all.
apt_get() {
  local deadline=$((SECONDS + 600)) log status
  log=$(mktemp)
  while :; do
    status=0
    $sudo apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log" || status=$?
    if [[ $status -ne 0 ]] && grep -q 'Could not get lock' "$log" && ((SECONDS < deadline)); then
      echo "waiting for the package manager: $(grep -m1 'Could not get lock' "$log")"
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return "$status"
  done
}

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}" >/dev/null
fi

# The Russian locale is data that Debian's locales package generates on
# request: listed in /etc/locale.gen (so that a later locale-gen keeps it)
# and made at once.
if [[ $what == test ]] && ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
  echo "Generating the locale ru_RU.UTF-8"
  if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $sudo sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
