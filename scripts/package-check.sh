#!/usr/bin/env bash
# Makes the Debian package from a release build of what it needs alone
# (no tests, no benchmarks), with Debian's own compiler and linker flags
# (dpkg-buildflags, every hardening feature on), and checks it: unpacked into
# a scratch root, it holds exactly the program, orvik-export,
# orvik-linkcheck, the desktop entry, the icons, the three manual pages
# (compressed), the copyright, the changelog and the operator's manual;
# orvik-export and orvik-linkcheck run from there; the desktop entry is valid
# and names the installed program and icon; each manual page renders without
# a warning; the changelog's latest entry is the package's version; lintian
# finds no error and no warning (its informational tags are shown). Prints
# the package's dependencies. Exit status 0 when all holds.
# scripts/package-chroot-check.sh then installs it on a fresh Debian.
#
#   scripts/package-check.sh                the package preset's build
#                                           (build-package/), then the package
#   scripts/package-check.sh --built BUILD  the package of a build made
#                                           already (the package preset's
#                                           test package_contents)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Tools: dpkg-shlibdeps for the dependencies, the desktop entry validator,
# groff and man for the manual pages, lintian; only what is missing is
# installed.
"$root/scripts/setup.sh" package

fail() {
  echo "package-check: $*" >&2
  exit 1
}

case ${1:-} in
  --built)
    [[ $# -eq 2 ]] || { echo "usage: scripts/package-check.sh [--built BUILD]" >&2; exit 2; }
    build=$(cd "$2" && pwd)
    ;;
  "")
    # A release build at -O2, as Debian builds its packages (GCC 12's -O3
    # warns falsely inside std::string), with the flags Debian's packages are
    # built with (cmake/DebianFlags.cmake), of the programs it packs alone:
    # cpack then builds nothing more (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
    build=$root/build-package
    echo "== release build in $build"
    (cd "$root" && cmake --preset package >/dev/null && cmake --build --preset package)
    ;;
  *) echo "usage: scripts/package-check.sh [--built BUILD]" >&2; exit 2 ;;
esac

echo "== cpack -G DEB"
rm -f "$build"/orvik_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/orvik_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one orvik_*.deb in $build, found: ${debs[*]}"
deb=${debs[0]}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $(dpkg-deb -f "$deb" Package) == orvik ]] || fail "the package is not named orvik"
# The project's version with a Debian revision.
package_version=$(dpkg-deb -f "$deb" Version)
[[ $package_version == "$version"-[0-9]* ]] || fail "version $package_version, project $version"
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
  usr/share/man/man1/orvik.1.gz \
  usr/share/man/man1/orvik-export.1.gz \
  usr/share/man/man1/orvik-linkcheck.1.gz \
  usr/share/doc/orvik/copyright \
  usr/share/doc/orvik/changelog.Debian.gz \
  usr/share/lintian/overrides/orvik \
  $(cd "$root" && find doc -type f \( -name '*.md' -o -name '*.png' \) | sed 's|^doc/|usr/share/doc/orvik/|') | sort)
actual=$(cd "$scratch" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $actual != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package holds other files than expected (< expected, > found)"
fi

echo "== orvik-export --help from the unpacked package"
"$scratch/usr/bin/orvik-export" --help >"$scratch/help.txt" || fail "orvik-export --help failed"
grep -q '^вызов:' "$scratch/help.txt" || fail "orvik-export --help printed no usage"
"$scratch/usr/bin/orvik-linkcheck" --help >"$scratch/help.txt" || fail "orvik-linkcheck --help failed"
grep -q '^вызов:' "$scratch/help.txt" || fail "orvik-linkcheck --help printed no usage"

echo "== desktop entry"
entry=$scratch/usr/share/applications/orvik.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $scratch/usr/bin/$exec_name ]] || fail "Exec=$exec_name is no installed program"
[[ -s $scratch/usr/share/icons/hicolor/scalable/apps/$icon_name.svg ]] || fail "no icon $icon_name.svg"
[[ -s $scratch/usr/share/icons/hicolor/32x32/apps/$icon_name.png ]] || fail "no icon $icon_name.png"
grep -q '<svg' "$scratch/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" || fail "the icon is no SVG"

echo "== manual pages"
for program in orvik orvik-export orvik-linkcheck; do
  page=$scratch/usr/share/man/man1/$program.1.gz
  warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $program.1"
  [[ -z $warnings ]] || fail "groff warns about $program.1: $warnings"
  rendered=$(man -l "$page" 2>/dev/null)
  grep -q 'EXIT STATUS' <<<"$rendered" || fail "man -l does not render $program.1"
  grep -Eq "^ *$program +- " <<<"$rendered" || fail "$program.1 does not name $program"
done

echo "== copyright and changelog"
copyright=$scratch/usr/share/doc/orvik/copyright
# Every licence "о программе" names for Linux, the code libxlsxwriter carries included.
for name in GPL-3+ LGPL-3 libxlsxwriter tmpfileplus minizip zlib Apache-2.0; do
  grep -q -- "$name" "$copyright" || fail "the copyright does not name $name"
done
latest=$(zcat "$scratch/usr/share/doc/orvik/changelog.Debian.gz" | sed -n '1s/^orvik (\([^)]*\)).*/\1/p')
[[ $latest == "$package_version" ]] || fail "the changelog's latest entry is $latest, the package $package_version"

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

echo "== lintian"
# Errors and warnings fail; the informational tags are shown to be weighed.
lintian_status=0
said=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$said" || true
[[ $lintian_status -eq 0 ]] || fail "lintian found errors or warnings"
echo "lintian: no errors, no warnings"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps ran: the Qt libraries the programs link are among them.
[[ $depends == *libqt6widgets6* && $depends == *libc6* ]] || fail "no dependencies from the shared libraries"
# The Excel workbooks need Debian's libxlsxwriter at run time.
[[ $depends == *libxlsxwriter* ]] || fail "no dependency on libxlsxwriter"
# The chart is drawn by the program itself: no Qt Charts at run time.
[[ $depends != *libqt6charts* ]] || fail "the package depends on Qt Charts"
# A proportional face for the windows' text besides the Liberation fonts.
[[ $depends == *fonts-dejavu-core* ]] || fail "no dependency on fonts-dejavu-core"
echo "== package checked: $(basename "$deb")"
