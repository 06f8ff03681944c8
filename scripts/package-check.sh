#!/usr/bin/env bash
# Builds the Debian package from a release build of what it needs alone
# (no tests, no benchmarks) and checks it: unpacked into a scratch root, it
# holds exactly the program, orvik-export, orvik-linkcheck, the desktop entry,
# the icons, the manual page and the operator's manual; orvik-export and orvik-linkcheck run from
# there; the desktop entry is valid
# and names the installed program and icon; the manual page renders without
# a warning. Prints the package's dependencies. Exit status 0 when all holds.
#
# Environment: ORVIK_PACKAGE_BUILD_DIR (the build folder, default
# build-package in the checkout), ORVIK_JOBS (parallel build jobs, default:
# the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_PACKAGE_BUILD_DIR:-$root/build-package}
jobs=${ORVIK_JOBS:-$(nproc)}

# Tools: dpkg-shlibdeps for the dependencies, the desktop entry validator,
# groff and man for the manual page; only what is missing is installed.
"$root/scripts/setup.sh" package

fail() {
  echo "package-check: $*" >&2
  exit 1
}

# A release build at -O2, as Debian builds its packages (GCC 12's -O3 warns
# falsely inside std::string), of the programs it packs alone: cpack then builds
# nothing more (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
echo "== release build in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DORVIK_BUILD_GUI=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target orvik orvik-export orvik-linkcheck

echo "== cpack -G DEB"
rm -f "$build"/orvik_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/orvik_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one orvik_*.deb in $build, found: ${debs[*]}"
deb=${debs[0]}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $(dpkg-deb -f "$deb" Package) == orvik ]] || fail "the package is not named orvik"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version), project $version"
echo "package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

# Exactly these files, nothing of the tests, the simulator, the benchmarks,
# the core library or GoogleTest.
expected=$(printf '%s\n' \
  usr/bin/orvik \
  usr/bin/orvik-export \
  usr/bin/orvik-linkcheck \
  usr/share/applications/orvik.desktop \
  usr/share/icons/hicolor/32x32/apps/orvik.png \
  usr/share/icons/hicolor/scalable/apps/orvik.svg \
  usr/share/man/man1/orvik-export.1 \
  $(cd "$root" && find doc -type f \( -name '*.md' -o -name '*.png' \) | sed 's|^doc/|usr/share/doc/orvik/|') | sort)
actual=$(cd "$scratch" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package holds other files than expected (< expected, > found)"
fi

echo "== orvik-export --help from the unpacked package"
"$scratch/usr/bin/orvik-export" --help >"$scratch/help.txt" || fail "orvik-export --help failed"
grep -q '^usage:' "$scratch/help.txt" || fail "orvik-export --help printed no usage"
"$scratch/usr/bin/orvik-linkcheck" --help >"$scratch/help.txt" || fail "orvik-linkcheck --help failed"
grep -q '^usage:' "$scratch/help.txt" || fail "orvik-linkcheck --help printed no usage"

echo "== desktop entry"
entry=$scratch/usr/share/applications/orvik.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $scratch/usr/bin/$exec_name ]] || fail "Exec=$exec_name is no installed program"
[[ -s $scratch/usr/share/icons/hicolor/scalable/apps/$icon_name.svg ]] || fail "no icon $icon_name.svg"
[[ -s $scratch/usr/share/icons/hicolor/32x32/apps/$icon_name.png ]] || fail "no icon $icon_name.png"
grep -q '<svg' "$scratch/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" || fail "the icon is no SVG"

echo "== manual page"
page=$scratch/usr/share/man/man1/orvik-export.1
warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on the manual page"
[[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' || fail "man -l does not render the manual page"

echo "== the operator's manual"
manual=$scratch/usr/share/doc/orvik
[[ -s $manual/README.md ]] || fail "no manual contents in /usr/share/doc/orvik"
# The pages F1 opens, and every picture and page a page links to, are there.
for page in 02-main-window.md 03-summary.md 04-text.md 05-chart.md; do
  [[ -s $manual/$page ]] || fail "the manual has no $page"
done
for page in "$manual"/*.md; do
  while IFS= read -r link; do
    [[ -s $manual/$link ]] || fail "$(basename "$page") links to $link, which the package lacks"
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' | grep -v '^https\?:' || true)
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps ran: the Qt libraries the programs link are among them.
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "no dependencies from the shared libraries"
# The Excel workbooks need Debian's libxlsxwriter at run time.
[[ $depends == *libxlsxwriter* ]] || fail "no dependency on libxlsxwriter"
echo "== package checked: $(basename "$deb")"
