#!/usr/bin/env bash
# The windows-gui leg: builds the window program for 64-bit Windows against
# Qt for MinGW-w64 (scripts/qt-windows.sh) into build-win-gui/ (or
# $ORVIK_WIN_GUI_BUILD_DIR), deploys it with its DLLs, packs the zip and the
# installer, and then, under wine on a private Xvfb display:
#   - checks the version information of the programs and of the installer
#     (product, version, description, company: scripts/versioninfo.py) and
#     that the licence texts "о программе" names are shipped;
#   - installs it silently (/S) into a fresh wine prefix and checks what the
#     installer put where (program folder, Start-menu entry, uninstall entry
#     with its version, publisher and size, Documents\ОРВИК-01);
#   - starts the installed orvik.exe in Documents\ОРВИК-01, as the Start-menu
#     entry does, and waits for its main window;
#   - uninstalls silently and checks that nothing of the program is left
#     (the working folder with the operator's files stays);
#   - installs it again through its pages (the components page), and
#     uninstalls it through its question, pressing Enter on each;
#   - with the deployed program in Documents\Объект 7: downloads from a
#     simulated meter behind dosdevices/com3 (the summary window, then the
#     chart from its grid), and "открыть файл" through the Windows file
#     dialog opens a recording with a Cyrillic name there;
#   - the command-line tools with Cyrillic names, and the Excel workbook of
#     orvik-export.exe in Объект 7 compared cell by cell with the Linux one;
#   - "сохранить в Excel" in the window of the opened recording writes
#     Объект 7\Отчёт.xlsx, compared cell by cell with the Linux one;
#   - runs the window tests built for Windows (scripts/windows-gui-tests.sh).
# Screenshots go to $ORVIK_SHOTS when it is set: installed-main.png,
# installed-help.png (F1 in the installed program), installer-components.png,
# uninstall-question.png,
# summary.png, chart.png, file-dialog.png and opened-recording.png.
#
# Exit status 0 when everything passed, 1 on a failure, 3 when Qt for Windows
# cannot be had on this machine (the reason is printed, and written to
# $ORVIK_LEG_NOTE when that is set, for the test command's closing table).
#
# Environment: ORVIK_JOBS (parallel build jobs, default 2), ORVIK_WERROR (ON
# makes warnings errors), and the variables of scripts/qt-windows.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-common.sh"
build=${ORVIK_WIN_GUI_BUILD_DIR:-$root/build-win-gui}
jobs=${ORVIK_JOBS:-2}
started=$SECONDS

"$root/scripts/setup.sh" windows-gui

echo "== Qt for Windows"
set +e
qt_out=$("$root/scripts/qt-windows.sh" 2>&1)
qt_status=$?
set -e
echo "$qt_out"
if [[ $qt_status -eq 3 ]]; then
  reason=$(grep -m1 'cannot make Qt for Windows' <<<"$qt_out" | sed 's/^qt-windows: cannot make Qt for Windows: //')
  [[ -n ${ORVIK_LEG_NOTE:-} ]] && echo "no Qt for Windows: $reason" >"$ORVIK_LEG_NOTE"
  exit 3
fi
[[ $qt_status -eq 0 ]] || exit 1
qt=$(tail -1 <<<"$qt_out")

echo "== libxlsxwriter for Windows"
xlsxwriter_windows_args "$root"

echo "== Windows build of the window program in $build"
"$qt/bin/qt-cmake" -S "$root" -B "$build" -G Ninja "${xlsx_args[@]}" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR="${ORVIK_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$jobs" --target orvik orvik-export orvik-linkcheck lvtkdriver

echo "== Linux side (simulator, reference tools) in $build/linux"
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_GUI=OFF -DORVIK_BUILD_TESTS=OFF \
  -DORVIK_BUILD_BENCH=OFF -DORVIK_WERROR="${ORVIK_WERROR:-OFF}" >/dev/null
cmake --build "$build/linux" -j"$jobs" --target orvik-sim orvik-export orvik-linkcheck

echo "== deployment, zip and installer"
out=$build/out
"$root/scripts/windows-deploy.sh" "$build" "$qt" "$out"
version=$(sed -n 's/^project(orvik VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=$out/orvik-$version-setup.exe
size=$(stat -c %s "$setup")
limit=$((40 * 1000 * 1000))
if [[ $size -ge $limit ]]; then
  echo "the installer is $size bytes, not under 40 MB"
  exit 1
fi

# As dist/windows/orvik.nsi and CMakeLists.txt name the publisher.
publisher="Разработчики orvik"
echo "== version information"
/usr/bin/python3 "$root/scripts/versioninfo.py" "$version" "$publisher" "$out"/orvik/{orvik,orvik-export,orvik-linkcheck,lvtkdriver}.exe \
  "$setup" || { echo "FAIL the programs and the installer carry their version information"; exit 1; }
echo "== licence texts"
for licence in GPL-3 LGPL-3 MPL-2.0 zlib mingw-w64 gcc; do
  [[ -s $out/orvik/licenses/$licence.txt ]] || { echo "FAIL no licenses\\$licence.txt beside the program"; exit 1; }
done

if [[ -z ${ORVIK_WINE:-} ]]; then
  if command -v wine64 >/dev/null; then ORVIK_WINE=wine64
  elif [[ -x /usr/lib/wine/wine64 ]]; then ORVIK_WINE=/usr/lib/wine/wine64
  else ORVIK_WINE=wine
  fi
fi

# A fresh wine prefix and a private X display for this run; both go away at
# the end, whatever happens.
scratch=$(mktemp -d)
wine_fresh_prefix "$scratch/prefix"
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb "$scratch"

echo "== wine prefix"
mkdir -p "$WINEPREFIX"
wineserver -p >"$scratch/wineserver.log" 2>&1
wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
# Without a window manager on the Xvfb display, a window that wine leaves to
# one gets no frame, and a maximized one keeps its normal size on the display
# with its contents cut off. Unmanaged, wine frames, places and maximizes the
# windows itself, as Windows does (and the screenshots show that).
"$ORVIK_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null

failed=0
check() {  # check WHAT TEST...: says how a check went, remembers a failure
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failed=1; fi
}

# The id of the first visible window whose whole title matches the pattern
# $1, waited for up to $2 seconds; nothing when none came by then.
find_window() {
  timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1 || true
}
# The id of a visible window of the Windows program other than the window
# $1 (and the windows after $2), such as a dialog with no title; waited for
# up to $2 seconds; nothing when none came by then.
other_window() {
  local end=$((SECONDS + $2)) id known
  while ((SECONDS < end)); do
    for id in $(xdotool search --onlyvisible --classname '^orvik\.exe$' 2>/dev/null); do
      for known in "$1" "${@:3}"; do [[ $id == "$known" ]] && continue 2; done
      echo "$id"
      return 0
    done
    sleep 0.5
  done
  return 0
}
# Says that the window $1 did not come within $2 seconds, with what is on
# the screen instead and the end of the program's output $3 (and a picture
# of the screen as $ORVIK_SHOTS/missing-$4.png).
no_window() {
  local id
  echo "     no window \"$1\" within $2 s; visible windows:"
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "       $id \"$(xdotool getwindowname "$id" 2>/dev/null)\""
  done
  [[ -s $3 ]] && tail -20 "$3" | sed 's/^/     | /'
  shot "missing-$4" 0
}
# A picture of the whole screen as $ORVIK_SHOTS/$1.png when ORVIK_SHOTS is
# set, after $2 seconds for the window to finish painting.
shot() {
  [[ -n ${ORVIK_SHOTS:-} ]] || return 0
  mkdir -p "$ORVIK_SHOTS"
  sleep "${2:-2}"
  import -window root "$ORVIK_SHOTS/$1.png"
  echo "     screenshot $ORVIK_SHOTS/$1.png"
}

user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
home=$WINEPREFIX/drive_c/users/$user
# Wine links the user's Desktop, Documents, Music, ... to this machine's home
# folder (or its XDG folders). The leg's folders go into the prefix instead:
# nothing of it lands in the home folder, and two runs never meet there.
for folder in "$home"/*; do
  if [[ -L $folder ]]; then rm "$folder" && mkdir "$folder"; fi
done
programs=$home/AppData/Local/Programs/ОРВИК-01
work=$home/Documents/ОРВИК-01
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ОРВИК-01.lnk"

echo "== silent install ($((size / 1000)) kB installer)"
timeout 120 "$ORVIK_WINE" "$setup" /S
check "the program folder holds orvik.exe and its Qt" test -f "$programs/orvik.exe" -a -f "$programs/Qt6Widgets.dll" \
  -a -f "$programs/platforms/qwindows.dll" -a -f "$programs/translations/qtbase_ru.qm"
check "the Start-menu entry" test -f "$shortcut"
check "the working folder Documents\\ОРВИК-01" test -d "$work"
check "the manual with its pictures beside the program" test -f "$programs/doc/README.md" \
  -a -f "$programs/doc/10-troubleshooting.md" -a -f "$programs/doc/images/main.png"
check "the LVTK driver in the working folder" test -f "$work/lvtkdriver.exe"
uninstall_entry() {
  "$ORVIK_WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik' /v UninstallString \
    2>/dev/null | grep -q 'uninstall.exe'
}
no_uninstall_entry() { ! uninstall_entry; }
check "the uninstall entry" uninstall_entry
# Its values as "Apps" shows them: the version, the publisher and the size
# (in KiB) of the program folder.
uninstall_values() {
  "$ORVIK_WINE" reg export 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik' \
    'C:\uninstall-entry.reg' /y >/dev/null 2>&1 || return 1
  /usr/bin/python3 - "$WINEPREFIX/drive_c/uninstall-entry.reg" "$version" "$publisher" \
    "$(du -sk "$programs" | cut -f1)" <<'EOF'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16').replace('\r\n', '\n')
values = dict(re.findall(r'^"([^"]+)"=(.*)$', text, re.M))
version, publisher, size = sys.argv[2], sys.argv[3], int(sys.argv[4])
estimated = int(values.get('EstimatedSize', 'dword:0').split(':')[1], 16)
print(f"     DisplayVersion {values.get('DisplayVersion')}, Publisher {values.get('Publisher')}, "
      f"EstimatedSize {estimated} KiB (the folder: {size} KiB)")
ok = (values.get('DisplayVersion') == f'"{version}"' and values.get('Publisher') == f'"{publisher}"'
      and abs(estimated - size) <= size // 10)
sys.exit(0 if ok else 1)
EOF
}
check "the uninstall entry names the version, the publisher and the size" uninstall_values
# The Start-menu entry names the working folder as the program's folder to
# start in (a shell link stores it as UTF-16).
check "the Start-menu entry starts in Documents\\ОРВИК-01" python3 - "$shortcut" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if 'Documents\\ОРВИК-01'.encode('utf-16-le') in data else 1)
EOF

echo "== the installed program starts"
(cd "$work" && exec timeout 120 "$ORVIK_WINE" "$programs/orvik.exe" >"$scratch/orvik.log" 2>&1) &
orvik_pid=$!
window=$(find_window '^ОРВИК-01$' 60)
if [[ -n $window ]]; then
  echo "ok   the main window is shown"
  shot installed-main
  # F1 opens the program's own help window on the main window's page, from
  # the manual beside the installed program.
  xdotool windowfocus --sync "$window" key --clearmodifiers F1 >/dev/null 2>&1 || true
  help=$(find_window '^Руководство оператора$' 60)
  if [[ -n $help ]]; then
    echo "ok   F1 shows the help window"
    shot installed-help
    xdotool windowfocus --sync "$help" key --clearmodifiers Escape >/dev/null 2>&1 || true
    sleep 1
    check "Esc closes the help window" test -z "$(xdotool search --onlyvisible --name '^Руководство оператора$' 2>/dev/null)"
  else
    echo "FAIL F1 shows the help window"
    no_window "Руководство оператора" 60 "$scratch/orvik.log" help
    failed=1
  fi
else
  echo "FAIL the main window is shown"
  cat "$scratch/orvik.log"
  failed=1
fi
# Close the program as a person would (Alt+F4), and wait until it is gone.
if [[ -n ${window:-} ]]; then
  xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4 >/dev/null 2>&1 || true
fi
for _ in $(seq 40); do kill -0 "$orvik_pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$orvik_pid" 2>/dev/null; then
  echo "FAIL the main window closes on Alt+F4"
  failed=1
  kill "$orvik_pid" 2>/dev/null || true
else
  echo "ok   the main window closes on Alt+F4"
fi
wait "$orvik_pid" 2>/dev/null || true

echo "== silent uninstall"
timeout 120 "$ORVIK_WINE" "C:\\users\\$user\\AppData\\Local\\Programs\\ОРВИК-01\\uninstall.exe" /S
# The uninstaller runs on from a copy of itself (the wine server stays up
# for the whole run, so waiting for it is no use): wait for its work.
for _ in $(seq 120); do [[ -e $programs ]] || break; sleep 0.5; done
check "the program folder is gone" test ! -e "$programs"
check "the Start-menu entry is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" no_uninstall_entry
check "the working folder stays" test -d "$work"
check "the LVTK driver in the working folder stays" test -f "$work/lvtkdriver.exe"

echo "== install through the pages, uninstall through the question"
# Enter on each page: "Далее" on the components page, "Установить" on the
# folder's, "Готово"; then "Удалить" on the uninstaller's question and
# "Закрыть".
("$ORVIK_WINE" "$setup" >"$scratch/setup.log" 2>&1 &)
components=$(find_window '^Установка ОРВИК-01: Параметры установки$' 60)
if [[ -n $components ]]; then
  shot installer-components 1
  xdotool windowfocus --sync "$components" key --clearmodifiers Return
  sleep 2
  xdotool key --clearmodifiers Return
  for _ in $(seq 120); do [[ -f $programs/uninstall.exe && -f $programs/orvik.exe ]] && break; sleep 0.5; done
  sleep 2
  xdotool key --clearmodifiers Return
else
  no_window "Установка ОРВИК-01: Параметры установки" 60 "$scratch/setup.log" installer
fi
check "the installer's pages install the program" test -f "$programs/orvik.exe"
question=
if [[ -f $programs/uninstall.exe ]]; then
  ("$ORVIK_WINE" "C:\\users\\$user\\AppData\\Local\\Programs\\ОРВИК-01\\uninstall.exe" >"$scratch/uninstall.log" 2>&1 &)
  question=$(find_window '^Удаление ОРВИК-01: Подтверждение$' 60)
  if [[ -n $question ]]; then
    shot uninstall-question 1
    xdotool windowfocus --sync "$question" key --clearmodifiers Return
    for _ in $(seq 120); do [[ -e $programs ]] || break; sleep 0.5; done
    sleep 1
    xdotool key --clearmodifiers Return
  else
    no_window "Удаление ОРВИК-01: Подтверждение" 60 "$scratch/uninstall.log" uninstaller
  fi
fi
check "the uninstaller asks its question" test -n "$question"
check "\"Удалить\" on the question removes the program" test ! -e "$programs"
check "the working folder stays after it" test -d "$work"

# The working files in a folder whose name has a blank and Cyrillic letters,
# from here on with the program as deployed (no installer).
deployed=$out/orvik
sim_pid=
stop_sim() {
  if [[ -n $sim_pid ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
trap 'stop_sim; cleanup' EXIT
ports=$scratch/ports
mkdir -p "$ports"
"$build/linux/tools/sim/orvik-sim" --port-dir "$ports" --port 3 --generate 2:3:400 --ready-file "$ports/ready" \
  >"$scratch/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [[ -s $ports/ready ]] && break; sleep 0.1; done
# COM3 under wine is the simulator; every other COM port leads to /dev/null
# (wine would otherwise open a /dev/ttyS device of this machine for it).
# Wine remakes the links when its server starts, and it is up by now.
for n in $(seq 1 16); do
  rm -f "$WINEPREFIX/dosdevices/com$n"
  if [[ $n -eq 3 ]]; then ln -s "$ports/COM3" "$WINEPREFIX/dosdevices/com$n"
  else ln -s /dev/null "$WINEPREFIX/dosdevices/com$n"; fi
done

echo "== a download into Documents\\Объект 7"
object=$home/Documents/Объект\ 7
mkdir -p "$object"
(cd "$object" && exec timeout 300 "$ORVIK_WINE" "$deployed/orvik.exe" >"$scratch/orvik2.log" 2>&1) &
orvik_pid=$!
summary=
chart=
# A fresh start under wine on a loaded machine has once taken longer than
# a minute to show its window: two minutes' room.
window=$(find_window '^ОРВИК-01$' 120)
if [[ -n $window ]]; then
  # "считать архив" is the second button; the keyboard reaches it.
  xdotool windowfocus --sync "$window" key Tab space
  summary=$(find_window '^Краткие сведения о считанном архиве$' 90)
else
  no_window ОРВИК-01 120 "$scratch/orvik2.log" main2
fi
check "the summary window opens after the download" test -n "$summary"
if [[ -n $summary ]]; then
  shot summary
  # The grid has the focus with the first recording chosen; "график" is
  # the button before it.
  xdotool windowfocus --sync "$summary" key --clearmodifiers shift+Tab space
  # A view's title goes on with " — " and the recording it shows.
  chart=$(find_window '^Графическое представление( — .*)?$' 60)
  [[ -n $chart ]] || no_window "Графическое представление" 60 "$scratch/orvik2.log" chart
fi
check "the chart opens from the summary grid" test -n "$chart"
[[ -n $chart ]] && shot chart 4
check "bigtmp.dat in Объект 7" test -s "$object/bigtmp.dat"
kill "$orvik_pid" 2>/dev/null || true
wait "$orvik_pid" 2>/dev/null || true

# The Linux build downloads the same archive from the same simulator.
mkdir -p "$scratch/linux"
(cd "$scratch/linux" && ORVIK_PORT_DIR=$ports "$build/linux/tools/linkcheck/orvik-linkcheck" download >"$scratch/linux-download.log" 2>&1) || true
check "bigtmp.dat byte for byte as the Linux download" cmp "$object/bigtmp.dat" "$scratch/linux/bigtmp.dat"

echo "== orvik-linkcheck.exe in a folder Связь №2"
link_dir=$home/Documents/Связь\ №2
mkdir -p "$link_dir"
(cd "$link_dir" && timeout 120 "$ORVIK_WINE" "$deployed/orvik-linkcheck.exe" download >"$scratch/wine-download.log" 2>&1) || true
check "orvik-linkcheck.exe downloads into Связь №2" cmp "$link_dir/bigtmp.dat" "$scratch/linux/bigtmp.dat"
stop_sim

echo "== orvik-export.exe with Cyrillic names"
(cd "$object" && timeout 60 "$ORVIK_WINE" "$deployed/orvik-export.exe" extract bigtmp.dat --speed-index 2 --recording 1 \
  "Запись №1.orv" && timeout 60 "$ORVIK_WINE" "$deployed/orvik-export.exe" text "Запись №1.orv" Отчёт.txt --year 2026) || true
(cd "$scratch/linux" && "$build/linux/tools/export/orvik-export" extract bigtmp.dat --speed-index 2 --recording 1 \
  "Запись №1.orv" && "$build/linux/tools/export/orvik-export" text "Запись №1.orv" Отчёт.txt --year 2026) || true
check "Запись №1.orv as the Linux build writes it" cmp "$object/Запись №1.orv" "$scratch/linux/Запись №1.orv"
check "Отчёт.txt as the Linux build writes it" cmp "$object/Отчёт.txt" "$scratch/linux/Отчёт.txt"
# The Excel workbook: libxlsxwriter takes narrow names, which Windows reads
# in its ANSI code page; the program makes it under an ASCII name and moves
# it to Отчёт.xlsx in Объект 7. openpyxl compares its cells with the Linux
# build's workbook of the same recording.
if [[ ${#xlsx_args[@]} -gt 0 ]]; then
  (cd "$object" && timeout 120 "$ORVIK_WINE" "$deployed/orvik-export.exe" xlsx "Запись №1.orv" "Отчёт команды.xlsx" \
    --year 2026 --decimal-separator ,) || true
  (cd "$scratch/linux" && "$build/linux/tools/export/orvik-export" xlsx "Запись №1.orv" "Отчёт команды.xlsx" \
    --year 2026 --decimal-separator ,) || true
  check "orvik-export.exe writes Отчёт команды.xlsx in Объект 7 with the Linux build's cells" \
    /usr/bin/python3 "$root/tests/export/xlsx_check.py" same "$object/Отчёт команды.xlsx" \
    "$scratch/linux/Отчёт команды.xlsx"
  check "the licence of libxlsxwriter is shipped" test -s "$deployed/licenses/libxlsxwriter.txt"
fi
missing_name() {
  (cd "$object" && timeout 60 "$ORVIK_WINE" "$deployed/orvik-export.exe" text "Нет такой записи.orv" x.txt 2>&1 || true) |
    grep -q 'Не удалось открыть файл: Нет такой записи.orv'
}
check "an error names the file as it was typed" missing_name

echo "== \"открыть файл\" through the Windows file dialog"
# The dialog opens in the program's folder, Объект 7. It is taken to
# Documents, where the Cyrillic folders show, and given "Объект 7\Запись
# №1.orv" in its file name field. xdotool cannot type Cyrillic letters into
# the dialog, so names go in through the clipboard (wine takes the X
# clipboard as the Windows one).
rm -f "$object/smalltmp.dat"
(cd "$object" && exec timeout 300 "$ORVIK_WINE" "$deployed/orvik.exe" >"$scratch/orvik3.log" 2>&1) &
orvik_pid=$!
dialog=
heading=
window=$(find_window '^ОРВИК-01$' 60)
if [[ -n $window ]]; then
  # "открыть файл" is the first button and has the focus.
  xdotool windowfocus --sync "$window" key space
  dialog=$(other_window "$window" 60)
  [[ -n $dialog ]] || no_window "(the file dialog)" 60 "$scratch/orvik3.log" dialog
else
  no_window ОРВИК-01 60 "$scratch/orvik3.log" main3
fi
check "the Windows file dialog opens" test -n "$dialog"
file_name() {  # file_name TEXT: TEXT into the dialog's file name field, in place of what was there
  printf '%s' "$1" | timeout 10 xclip -selection clipboard -i >/dev/null 2>&1
  xdotool windowfocus --sync "$dialog" key --clearmodifiers End shift+Home BackSpace ctrl+v
}
if [[ -n $dialog ]]; then
  file_name "C:\\users\\$user\\Documents"
  xdotool key --clearmodifiers Return
  sleep 2
  file_name 'Объект 7\Запись №1.orv'
  shot file-dialog 1
  xdotool key --clearmodifiers Return
  # An opened recording shows its heading, in the window "Краткие сведения".
  # Now and then wine leaves that window unmapped on the display (the
  # program has made and shown it: the main window is no longer active);
  # it is then looked for by its title alone.
  heading=$(find_window '^Краткие сведения( — .*)?$' 30)
  if [[ -z $heading ]]; then
    heading=$(timeout 30 xdotool search --sync --name '^Краткие сведения( — .*)?$' 2>/dev/null | head -1 || true)
    if [[ -n $heading ]]; then
      echo "     the window \"Краткие сведения\" is there but not mapped on the display"
      shot unmapped-heading 0
    else
      no_window "Краткие сведения" 60 "$scratch/orvik3.log" heading
    fi
  else
    shot opened-recording
  fi
fi
check "the dialog opens Объект 7\\Запись №1.orv: the window of its heading is there" test -n "$heading"
check "the recording opened is Запись №1.orv byte for byte" cmp "$object/smalltmp.dat" "$object/Запись №1.orv"
# "сохранить в Excel" in that window: the seventh button, six Tabs from
# "печать", which has the focus. The file dialog opens in Documents, where
# the last one ended, and is given "Объект 7\Отчёт.xlsx". The workbook
# names the recording the program opened (smalltmp.dat), and the heading
# numbers have wine's decimal separator, the full stop.
if [[ -n $heading && ${#xlsx_args[@]} -gt 0 ]]; then
  timeout 20 xdotool windowfocus --sync "$heading" key --clearmodifiers Tab Tab Tab Tab Tab Tab space || true
  dialog=$(other_window "$heading" 30 "$window")
  if [[ -n $dialog ]]; then
    file_name 'Объект 7\Отчёт.xlsx' || true
    xdotool key --clearmodifiers Return || true
    for _ in $(seq 60); do [[ -s $object/Отчёт.xlsx ]] && break; sleep 0.5; done
    shot saved-workbook 1
  else
    no_window "(the file dialog of сохранить в Excel)" 30 "$scratch/orvik3.log" excel-dialog
  fi
  # The workbook names the recording the window opened, so the Linux build
  # writes its own from a copy under that name.
  cp "$object/smalltmp.dat" "$scratch/linux/Запись №1.orv" || true
  (cd "$scratch/linux" && "$build/linux/tools/export/orvik-export" xlsx "Запись №1.orv" Отчёт.xlsx \
    --decimal-separator .) || true
  check "orvik.exe saves Отчёт.xlsx in Объект 7 with the Linux build's cells" \
    /usr/bin/python3 "$root/tests/export/xlsx_check.py" same "$object/Отчёт.xlsx" "$scratch/linux/Отчёт.xlsx"
fi
kill "$orvik_pid" 2>/dev/null || true
wait "$orvik_pid" 2>/dev/null || true

echo "== the window tests for Windows under wine"
check "the window tests under wine" "$root/scripts/windows-gui-tests.sh" "$build" "$qt" "$build/linux/tools/sim/orvik-sim"

echo "== windows-gui leg took $((SECONDS - started)) s"
exit $failed
