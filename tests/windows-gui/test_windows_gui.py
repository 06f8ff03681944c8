"""The window program for Windows, as an operator gets it, under wine.

One check a test; ctest runs them in this order (tests/windows-gui), or any
alone: `ctest --test-dir build-win-gui -L windows-gui -R <name>`. The
scenarios they look at are the fixtures of conftest.py.
"""
import filecmp
import re
import subprocess
import sys
from pathlib import Path

import desktop


def same_cells(session, ours, theirs):
    """Whether two workbooks hold the same cells (openpyxl, tests/tools/export/xlsx_check.py)."""
    done = subprocess.run([sys.executable, str(session.source / "tests/tools/export/xlsx_check.py"), "same", str(ours),
                           str(theirs)], capture_output=True, text=True)
    return done.returncode == 0, done.stdout + done.stderr


# What was deployed and packed.

def test_installer_is_under_40_mb(session):
    size = session.setup.stat().st_size
    assert size < 40 * 1000 * 1000, f"the installer is {size} bytes, not under 40 MB"


def test_programs_and_installer_carry_their_version_information(session):
    programs = [session.deployed / f"{name}.exe" for name in ("orvik", "orvik-export", "orvik-linkcheck", "lvtkdriver")]
    done = subprocess.run([sys.executable, str(session.source / "scripts/versioninfo.py"), session.version,
                           session.publisher, *map(str, programs), str(session.setup)], capture_output=True, text=True)
    print(done.stdout)
    assert done.returncode == 0, done.stdout + done.stderr


def test_licence_texts_beside_the_program(session):
    texts = [session.deployed / f"licenses/{name}.txt" for name in ("GPL-3", "LGPL-3", "MPL-2.0", "zlib", "mingw-w64", "gcc")]
    missing = [text.name for text in texts if not (text.is_file() and text.stat().st_size)]
    assert not missing, f"no licences beside the program: {missing}"


def test_libxlsxwriter_licence_is_shipped(session, xlsx):
    text = session.deployed / "licenses/libxlsxwriter.txt"
    assert text.is_file() and text.stat().st_size > 0


# The silent install (/S) into the fresh prefix, and what it put where.

def test_program_folder_holds_orvik_and_its_qt(session, silent_install):
    for name in ("orvik.exe", "Qt6Widgets.dll", "platforms/qwindows.dll", "translations/qtbase_ru.qm"):
        assert (session.programs / name).is_file(), f"no {name} in {session.programs} (installer: {silent_install})"


def test_start_menu_entry(session, silent_install):
    assert session.shortcut.is_file()


def test_working_folder_in_documents(session, silent_install):
    assert session.work.is_dir()


def test_manual_with_its_pictures_beside_the_program(session, silent_install):
    for name in ("doc/README.md", "doc/10-troubleshooting.md", "doc/images/main.png"):
        assert (session.programs / name).is_file(), f"no {name}"


def test_lvtk_driver_in_working_folder(session, silent_install):
    assert (session.work / "lvtkdriver.exe").is_file()


def test_uninstall_entry(session, silent_install):
    done = session.reg_query_uninstall()
    assert b"uninstall.exe" in done.stdout, done.stdout + done.stderr


def test_uninstall_entry_names_version_publisher_and_size(session, silent_install):
    # Its values as "Apps" shows them: the version, the publisher and the
    # size (in KiB) of the program folder.
    key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik"
    exported = session.prefix / "drive_c/uninstall-entry.reg"
    desktop.run(desktop.wine("reg", "export", key, "C:\\uninstall-entry.reg", "/y"), timeout=60)
    text = exported.read_bytes().decode("utf-16").replace("\r\n", "\n")
    values = dict(re.findall(r'^"([^"]+)"=(.*)$', text, re.M))
    size = int(subprocess.run(["du", "-sk", str(session.programs)], capture_output=True, text=True).stdout.split()[0])
    estimated = int(values.get("EstimatedSize", "dword:0").split(":")[1], 16)
    print(f"DisplayVersion {values.get('DisplayVersion')}, Publisher {values.get('Publisher')}, "
          f"EstimatedSize {estimated} KiB (the folder: {size} KiB)")
    assert values.get("DisplayVersion") == f'"{session.version}"'
    assert values.get("Publisher") == f'"{session.publisher}"'
    assert abs(estimated - size) <= size // 10


def test_start_menu_entry_starts_in_working_folder(session, silent_install):
    # A shell link stores the folder to start in as UTF-16.
    assert "Documents\\ОРВИК-01".encode("utf-16-le") in session.shortcut.read_bytes()


# The installed program, started as the Start-menu entry starts it.

def test_installed_program_shows_its_main_window(installed_run):
    assert installed_run["main"], installed_run["notes"]


def test_f1_shows_the_help_window(installed_run):
    assert installed_run["help"], installed_run["notes"]


def test_esc_closes_the_help_window(installed_run):
    assert installed_run["help_closed"], installed_run["notes"]


def test_main_window_closes_on_alt_f4(installed_run):
    assert installed_run["closed"], installed_run["notes"]


# The silent uninstall: nothing of the program is left, the operator's
# working folder stays.

def test_silent_uninstall_removes_the_program_folder(session, silent_uninstall):
    assert not session.programs.exists()


def test_silent_uninstall_removes_the_start_menu_entry(session, silent_uninstall):
    assert not session.shortcut.exists()


def test_silent_uninstall_removes_the_uninstall_entry(session, silent_uninstall):
    done = session.reg_query_uninstall()
    assert b"uninstall.exe" not in done.stdout


def test_silent_uninstall_keeps_the_working_folder(session, silent_uninstall):
    assert session.work.is_dir()


def test_silent_uninstall_keeps_the_lvtk_driver_in_it(session, silent_uninstall):
    assert (session.work / "lvtkdriver.exe").is_file()


# Installed through the installer's pages, uninstalled through the
# uninstaller's question, pressing Enter on each.

def test_installer_pages_install_the_program(session, page_install):
    assert (session.programs / "orvik.exe").is_file(), page_install["notes"]


def test_uninstaller_asks_its_question(question_uninstall):
    assert question_uninstall["question"], question_uninstall["notes"]


def test_remove_on_the_question_removes_the_program(session, question_uninstall):
    assert not session.programs.exists(), question_uninstall["notes"]


def test_working_folder_stays_after_the_question(session, question_uninstall):
    assert session.work.is_dir()


# The deployed program downloads from a simulated meter behind COM3 into
# Documents\Объект 7.

def test_summary_window_opens_after_the_download(downloads):
    assert downloads["summary"], downloads["notes"]


def test_chart_opens_from_the_summary_grid(downloads):
    assert downloads["chart"], downloads["notes"]


def test_download_writes_bigtmp_in_the_object_folder(session, downloads):
    assert (session.object / "bigtmp.dat").stat().st_size > 0


def test_download_is_the_linux_download_byte_for_byte(session, downloads):
    assert filecmp.cmp(session.object / "bigtmp.dat", session.linux / "bigtmp.dat", shallow=False)


def test_linkcheck_exe_downloads_into_a_cyrillic_folder(session, downloads):
    assert filecmp.cmp(session.link_dir / "bigtmp.dat", session.linux / "bigtmp.dat", shallow=False)


# orvik-export.exe with Cyrillic names in Объект 7, against the Linux build.

def test_extracted_recording_as_the_linux_build_writes_it(session, recording):
    assert recording == {"windows": 0, "linux": 0}
    assert filecmp.cmp(session.object / "Запись №1.orv", session.linux / "Запись №1.orv", shallow=False)


def test_text_export_as_the_linux_build_writes_it(session, recording):
    args = ["text", "Запись №1.orv", "Отчёт.txt", "--year", "2026"]
    windows = desktop.run(desktop.wine(session.deployed / "orvik-export.exe", *args), cwd=session.object, timeout=60)
    linux = desktop.run([session.linux_export, *args], cwd=session.linux, timeout=60)
    assert windows.returncode == 0 and linux.returncode == 0, windows.stderr + linux.stderr
    assert filecmp.cmp(session.object / "Отчёт.txt", session.linux / "Отчёт.txt", shallow=False)


def test_export_workbook_has_the_linux_cells(session, recording, xlsx):
    # libxlsxwriter takes narrow names, which Windows reads in its ANSI code
    # page; the program makes the workbook under an ASCII name and moves it
    # to its name in Объект 7.
    args = ["xlsx", "Запись №1.orv", "Отчёт команды.xlsx", "--year", "2026", "--decimal-separator", ","]
    desktop.run(desktop.wine(session.deployed / "orvik-export.exe", *args), cwd=session.object, timeout=120)
    desktop.run([session.linux_export, *args], cwd=session.linux, timeout=120)
    same, said = same_cells(session, session.object / "Отчёт команды.xlsx", session.linux / "Отчёт команды.xlsx")
    assert same, said


def test_an_error_names_the_file_as_it_was_typed(session):
    session.object.mkdir(parents=True, exist_ok=True)
    done = desktop.run(desktop.wine(session.deployed / "orvik-export.exe", "text", "Нет такой записи.orv", "x.txt"),
                       cwd=session.object, timeout=60)
    said = (done.stdout + done.stderr).decode(errors="replace")
    assert "Не удалось открыть файл: Нет такой записи.orv" in said, said


# "открыть файл" through the Windows file dialog, and "сохранить в Excel"
# in the window of the recording it opened.

def test_file_dialog_opens(opened_recording):
    assert opened_recording["dialog"], opened_recording["notes"]


def test_file_dialog_opens_the_recording_in_a_cyrillic_folder(opened_recording):
    assert opened_recording["heading"], opened_recording["notes"]


def test_opened_recording_is_the_file_byte_for_byte(session, opened_recording):
    assert filecmp.cmp(session.object / "smalltmp.dat", session.object / "Запись №1.orv", shallow=False)


def test_window_saves_the_workbook_with_the_linux_cells(session, opened_recording, xlsx):
    assert opened_recording["heading"], opened_recording["notes"]
    # The workbook names the recording as the window's title does, by the
    # file it opened (Запись №1.orv, which the Linux build extracted too),
    # and the heading numbers have wine's decimal separator, the full stop.
    desktop.run([session.linux_export, "xlsx", "Запись №1.orv", "Отчёт.xlsx", "--decimal-separator", "."],
                cwd=session.linux, timeout=120)
    same, said = same_cells(session, session.object / "Отчёт.xlsx", session.linux / "Отчёт.xlsx")
    assert same, f"{said}\n{opened_recording['notes']}"


# The window tests built for Windows, each under wine on the offscreen
# platform but where it says otherwise. What a Windows build cannot run
# (the simulator's pseudo-terminals, the report socket, FIFOs, pdftotext)
# the tests skip, saying why.

def test_mainwindow_tests(window_test):
    window_test("mainwindow_tests", "offscreen")


def test_help_tests(window_test):
    window_test("help_tests", "offscreen")


def test_historywindow_tests(window_test):
    window_test("historywindow_tests", "offscreen")


def test_receptform_tests(window_test):
    window_test("receptform_tests", "offscreen")


def test_textform_tests(window_test):
    window_test("textform_tests", "offscreen")


def test_graphform_tests(window_test):
    # Wine gives a program the zone of its TZ (the test drops the variable
    # itself): the chart's summer-time test needs Berlin's change of 2023.
    window_test("graphform_tests", "offscreen", env={"TZ": "Europe/Berlin"})


def test_glyphs_tests(window_test):
    # The buttons' pictures from the resource compiled into the Windows build.
    window_test("glyphs_tests", "offscreen")


def test_twocopies_tests(window_test):
    # It starts orvik.exe twice as real processes, which draw on the display.
    window_test("twocopies_tests", None)


def test_operationwindow_tests(window_test):
    window_test("operationwindow_tests", "offscreen")


def test_lvtkwindow_tests(window_test):
    # The driver's WM_COPYDATA reports need native windows.
    window_test("lvtkwindow_tests", "windows")


def test_stand_in_driver_reads_a_unit_behind_com4(session, window_test):
    with session.simulator(4, ["--device", "lvtk", "--speed-index", "3", "--lvtk-blocks", "3000:700", "--seed", "5"],
                           session.scratch / "sim-lvtk.log"):
        window_test("lvtkwindow_tests", "windows", "standInDriverReadsAUnitBehindACommPort",
                    env={"ORVIK_WINE_LVTK_UNIT": "3000:700:5"})


def test_stopped_download_behind_com3_leaves_nothing(session, window_test):
    # A meter that sends at its line's pace: the window's download is
    # stopped by "прервать" and by Esc through the Win32 serial code, and
    # the next one succeeds once the meter has given the unread answer up.
    with session.simulator(3, ["--speed-index", "3", "--generate", "2:2:6000", "--seed", "1", "--paced"],
                           session.scratch / "sim-meter.log"):
        window_test("operationwindow_tests", "windows", "aStoppedDownloadLeavesNothing",
                    env={"ORVIK_WINE_METER": "3"})


def test_settingswindow_tests(window_test):
    window_test("settingswindow_tests", "offscreen")


# A meter behind COM23, a port beyond the scan's that is only a link in the
# prefix's dosdevices.

def test_settings_window_lists_com23_behind_the_simulator(session, window_test):
    with session.com23_meter(session.scratch / "sim-com23-list.log"):
        window_test("settingswindow_tests", "offscreen", "listsThePortsByName", env={"ORVIK_WINE_PORT": "COM23"})


def test_settings_window_downloads_from_com23_byte_for_byte(session, window_test):
    # Chosen in the window with "только этот порт", "считать архив" gets the
    # archive byte for byte; PortFile stays as it was.
    with session.com23_meter(session.scratch / "sim-com23-download.log"):
        window_test("settingswindow_tests", "offscreen", "aChosenPortBeyondSixteenDownloads",
                    env={"ORVIK_WINE_PORT": "COM23"})


def test_linkcheck_exe_lists_com23_by_the_prefixs_link(com23_linkcheck):
    lines = com23_linkcheck["ports"]
    # Only the prefix's link knows it: not wine's DOS devices.
    assert ["winelink", "COM23"] in lines, f"{lines}\n{com23_linkcheck['notes']}"
    assert not [v for k, v in lines if k == "dosdevice" and v.startswith("COM23\t")], lines
    assert ["port", "COM23\t-\t\\\\.\\COM23\tfree"] in lines, f"{lines}\n{com23_linkcheck['notes']}"


def test_linkcheck_exe_downloads_from_com23_byte_for_byte(com23_linkcheck):
    windows, linux = com23_linkcheck["windows"], com23_linkcheck["linux"]
    assert ["result", "meter-archive"] in windows, f"{windows}\n{com23_linkcheck['notes']}"
    assert ["PortName", "COM23"] in windows
    # The same lines as the Linux build's from the same simulator by the same name, but for the timing.
    timing = ("elapsed-ms",)
    assert [l for l in windows if l[0] not in timing] == [l for l in linux if l[0] not in timing]
    windows_dir, linux_dir = Path(com23_linkcheck["windows_dir"]), Path(com23_linkcheck["linux_dir"])
    assert (windows_dir / "bigtmp.dat").stat().st_size > 0
    assert filecmp.cmp(windows_dir / "bigtmp.dat", linux_dir / "bigtmp.dat", shallow=False)
    # A port beyond the numbered ones is no number PortFile could hold.
    assert (windows_dir / "port").read_bytes() == b"\x01\x02"


# orvik.exe, a window program, started as a command prompt starts it: what
# it prints shows in that prompt's console (a window of wine's console on
# the display; console_tests reads its screen buffer back), and goes where a
# redirection sends it.

def test_version_and_help_show_in_a_prompts_console(window_test):
    window_test("console_tests", None, "theVersionAndTheHelpShowInThePromptsConsole")


def test_a_redirected_version_goes_to_its_pipe(window_test):
    window_test("console_tests", None, "aRedirectionIsKept")
