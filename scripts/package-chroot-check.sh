#!/usr/bin/env bash
# Tries the Debian package on a fresh, minimal Debian 12 made by mmdebstrap
# (variant apt: the essential packages and apt, nothing else), as a user
# would, and checks it there:
#   - apt installs it with what it depends on, no recommended package;
#   - orvik, orvik-export and orvik-linkcheck --version print the version;
#   - the window program, on an X display (Xvfb, here outside the chroot),
#     draws the help window's text in a proportional face: a line of twenty
#     "i" is far narrower than one of twenty "W" (a typewriter face makes
#     them alike); fontconfig's face for sans-serif there is named;
#   - apt removes it (with --purge), and none of its files stays.
#
#   scripts/package-chroot-check.sh [DEB]
#
# DEB: the package, or a build folder holding it (default: build-package/,
# where scripts/package-check.sh makes it). Exit status 0 when all holds.
#
# Environment: ORVIK_CHROOT_MIRROR (default http://deb.debian.org/debian)
# and ORVIK_CHROOT_SECURITY (http://deb.debian.org/debian-security), where
# the chroot's packages come from; ORVIK_CHROOT_CACHE (default
# ~/.cache/orvik/chroot-apt), where the packages it downloaded are kept for
# the next run (the chroot itself is made afresh each time); ORVIK_SHOTS, a
# folder for the screenshot of the help window (chroot-help.png). mmdebstrap
# runs in its root mode as root, else in its unshare mode.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "package-chroot-check: $*" >&2
  exit 1
}

# The checks inside the chroot, run by mmdebstrap as its customize hook:
#   package-chroot-check.sh --inside STEP CHROOT
inside() {
  local step=$1 chroot=$2
  in_chroot() {
    chroot "$chroot" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
  }
  case $step in
    install)
      echo "== apt install ./$(basename "$ORVIK_CHROOT_DEB_NAME") (no recommended packages)"
      in_chroot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/orvik.deb \
        >"$ORVIK_CHROOT_SCRATCH/apt-install.log" 2>&1 || { tail -30 "$ORVIK_CHROOT_SCRATCH/apt-install.log"; fail "apt could not install it"; }
      grep -E '^(Setting up|Unpacking) ' "$ORVIK_CHROOT_SCRATCH/apt-install.log" | grep -c '^Setting up' |
        sed 's/^/packages set up: /'
      ;;
    check)
      echo "== --version"
      local program said
      for program in orvik orvik-export orvik-linkcheck; do
        said=$(in_chroot "$program" --version) || fail "$program --version failed"
        echo "$said"
        [[ $said == "$program $ORVIK_CHROOT_VERSION" ]] || fail "$program --version says \"$said\""
      done

      echo "== fonts"
      in_chroot fc-list : family | sort -u | sed 's/^/installed: /'
      echo "sans-serif: $(in_chroot fc-match -f '%{family}' sans-serif)"
      echo "Sans Serif: $(in_chroot fc-match -f '%{family}' 'Sans Serif')"

      echo "== the help window under Xvfb"
      mkdir -p "$chroot/tmp/manual" "$chroot/tmp/work"
      printf '%s\n\n%s\n' iiiiiiiiiiiiiiiiiiii WWWWWWWWWWWWWWWWWWWW >"$chroot/tmp/manual/02-main-window.md"
      printf '# -\n' >"$chroot/tmp/manual/README.md"
      chroot "$chroot" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        ORVIK_MANUAL_DIR=/tmp/manual ORVIK_HISTORY=off sh -c 'cd /tmp/work && exec orvik' \
        >"$ORVIK_CHROOT_SCRATCH/orvik.log" 2>&1 &
      local pid=$! main="" help="" id
      for _ in $(seq 240); do
        main=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
        [[ -n $main ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
      done
      [[ -n $main ]] || { cat "$ORVIK_CHROOT_SCRATCH/orvik.log"; fail "the program showed no window"; }
      sleep 1
      xdotool windowfocus --sync "$main" key F1
      for _ in $(seq 120); do
        for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
          [[ $id != "$main" ]] && help=$id
        done
        [[ -n $help ]] && break
        sleep 0.25
      done
      [[ -n $help ]] || { kill "$pid"; cat "$ORVIK_CHROOT_SCRATCH/orvik.log"; fail "F1 showed no help window"; }
      sleep 1.5
      import -window "$help" "$ORVIK_CHROOT_SCRATCH/help.png"
      if [[ -n ${ORVIK_SHOTS:-} ]]; then
        mkdir -p "$ORVIK_SHOTS"
        cp "$ORVIK_CHROOT_SCRATCH/help.png" "$ORVIK_SHOTS/chroot-help.png"
        echo "screenshot: $ORVIK_SHOTS/chroot-help.png"
      fi
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      python3 - "$ORVIK_CHROOT_SCRATCH/help.png" <<'PY' || fail "the help window's text is in a typewriter face"
import subprocess, sys
shot = sys.argv[1]
w, h = map(int, subprocess.check_output(['identify', '-format', '%w %h', shot]).split())
grey = subprocess.check_output(['convert', shot, '-colorspace', 'Gray', '-depth', '8', 'gray:-'])
dark = [[grey[y * w + x] < 90 for x in range(w)] for y in range(h)]
# Lines of the window's frames and buttons are no text: columns dark in most
# rows, rows dark across most of the width.
lines = {x for x in range(w) if sum(dark[y][x] for y in range(h)) > h // 3}
rows = []
for y in range(h):
    xs = [x for x in range(w) if dark[y][x] and x not in lines]
    rows.append(xs if 0 < len(xs) < w // 2 else [])
bands, band = [], None
for y, xs in enumerate(rows):
    if xs:
        band = band or [y, w, 0]
        band[1], band[2] = min(band[1], min(xs)), max(band[2], max(xs))
    elif band:
        bands.append(band)
        band = None
if band:
    bands.append(band)
if len(bands) < 3:
    sys.exit(f"the help window shows {len(bands)} lines of text, not the buttons and the two lines")
i_line, w_line = bands[-2], bands[-1]
i_width, w_width = i_line[2] - i_line[1] + 1, w_line[2] - w_line[1] + 1
ratio = i_width / w_width
print(f"twenty i: {i_width} px, twenty W: {w_width} px, ratio {ratio:.2f} "
      f"({'proportional' if ratio < 0.6 else 'typewriter'})")
sys.exit(0 if ratio < 0.6 else 1)
PY
      ;;
    remove)
      echo "== apt remove --purge orvik"
      in_chroot env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q orvik \
        >"$ORVIK_CHROOT_SCRATCH/apt-remove.log" 2>&1 || { tail -30 "$ORVIK_CHROOT_SCRATCH/apt-remove.log"; fail "apt could not remove it"; }
      local left=0 file
      while IFS= read -r file; do
        if [[ -e $chroot/$file || -L $chroot/$file ]]; then echo "left behind: /$file"; left=1; fi
      done < <(dpkg-deb --fsys-tarfile "$ORVIK_CHROOT_DEB_NAME" | tar -t | sed 's|^\./||' | grep -v '/$')
      [[ $left -eq 0 ]] || fail "files of the package stay after its removal"
      [[ ! -e $chroot/usr/share/doc/orvik ]] || fail "/usr/share/doc/orvik stays after the removal"
      echo "nothing of the package is left"
      ;;
  esac
}

if [[ ${1:-} == --inside ]]; then
  inside "$2" "$3"
  exit 0
fi

"$root/scripts/setup.sh" package
. "$root/scripts/xvfb.sh"

deb=${1:-$root/build-package}
if [[ -d $deb ]]; then
  debs=("$deb"/orvik_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one orvik_*.deb in $deb (scripts/package-check.sh makes it)"
  deb=${debs[0]}
fi
[[ -f $deb ]] || fail "no package $deb"
version=$(dpkg-deb -f "$deb" Version)
mirror=${ORVIK_CHROOT_MIRROR:-http://deb.debian.org/debian}
security=${ORVIK_CHROOT_SECURITY:-http://deb.debian.org/debian-security}
cache=${ORVIK_CHROOT_CACHE:-$HOME/.cache/orvik/chroot-apt}
mkdir -p "$cache"

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
start_xvfb "$scratch"
# The package under a name without blanks, for mmdebstrap's upload.
cp "$deb" "$scratch/orvik.deb"
export ORVIK_CHROOT_SCRATCH=$scratch ORVIK_CHROOT_DEB_NAME=$scratch/orvik.deb ORVIK_CHROOT_VERSION=${version%-*}
export ORVIK_CHROOT_SELF=$root/scripts/package-chroot-check.sh

echo "== a fresh Debian 12 (mmdebstrap, variant apt) for $(basename "$deb")"
started=$SECONDS
# The packages downloaded before come from the cache; what apt fetches
# goes back into it once the package is installed.
mmdebstrap --variant=apt --format=null --quiet --skip=essential/unlink \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives/"' \
  --setup-hook="sync-in $cache /var/cache/apt/archives/" \
  --customize-hook="upload $scratch/orvik.deb /tmp/orvik.deb" \
  --customize-hook='"$ORVIK_CHROOT_SELF" --inside install "$1"' \
  --customize-hook="sync-out /var/cache/apt/archives $cache" \
  --customize-hook='"$ORVIK_CHROOT_SELF" --inside check "$1"' \
  --customize-hook='"$ORVIK_CHROOT_SELF" --inside remove "$1"' \
  bookworm /dev/null "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main" || fail "the check on a fresh Debian failed"
echo "== $(basename "$deb") checked on a fresh Debian 12 in $((SECONDS - started)) s"
