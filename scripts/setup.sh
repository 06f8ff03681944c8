#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any of them is missing. Usage: scripts/setup.sh [run|test]
set -euo pipefail

what=${1:-test}
packages=(cmake g++ make qt6-base-dev qt6-charts-dev qt6-translations-l10n libgl-dev fonts-liberation)
if [[ $what == test ]]; then
  packages+=(libgtest-dev googletest xvfb xauth mingw-w64 wine wine64 dpkg-dev desktop-file-utils groff-base man-db poppler-utils)
fi
if [[ $what == run ]]; then
  packages+=(xvfb xauth)
fi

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
