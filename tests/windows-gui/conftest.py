"""Fixtures of the windows-gui checks (test_windows_gui.py).

Each check is a test of its own that ctest runs alone or with the others
(tests/windows-gui/CMakeLists.txt), every one in a process of its own, all in
the one wine session that the fixture "wine" of ctest starts for the run
(scripts/wine-session.sh). What several checks look at is made once in the
session: a scenario (the silent install, the installed program's run, a
download, ...) runs when the first check that needs it runs, and keeps what
it saw in the session's folder for the checks after it. The scenarios of
one chain follow each other on the same wine prefix (install, run,
uninstall, install through the pages, uninstall through the question); one
asks for the one before it first, so that any check alone finds the prefix
as the whole run would have left it.
"""
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

import desktop


class Session:
    """The wine session, the builds and the places the checks use."""

    def __init__(self):
        env = os.environ
        if not env.get("WINEPREFIX") or not env.get("DISPLAY") or not env.get("ORVIK_WINE_SESSION"):
            pytest.fail("no wine session with a display: run the checks through ctest, whose fixture \"wine\" "
                        "starts one (scripts/wine-session.sh)")
        self.dir = Path(env["ORVIK_WINE_SESSION"])
        self.prefix = Path(env["WINEPREFIX"])
        self.source = Path(env["ORVIK_SOURCE_DIR"])
        self.build = Path(env["ORVIK_WINDOWS_BUILD"])
        self.host = Path(env["ORVIK_HOST_BUILD"])
        self.version = env["ORVIK_VERSION"]
        self.publisher = env["ORVIK_PUBLISHER"]
        self.xlsx = env.get("ORVIK_XLSX") == "1"
        self.out = self.build / "out"
        self.deployed = self.out / "orvik"
        self.setup = self.out / f"orvik-{self.version}-setup.exe"
        self.window_tests = self.build / "win-tests" / "orvik"
        self.state = self.dir / "state"
        self.scratch = self.dir / "scratch"
        self.ports = self.scratch / "ports"
        self.linux = self.scratch / "linux"
        for folder in (self.state, self.scratch, self.ports, self.linux):
            folder.mkdir(parents=True, exist_ok=True)
        users = sorted(p.name for p in (self.prefix / "drive_c" / "users").iterdir() if p.name != "Public")
        self.user = users[0]
        self.home = self.prefix / "drive_c" / "users" / self.user
        # Wine links the user's Desktop, Documents, Music, ... to this
        # machine's home folder (or its XDG folders). The checks' folders go
        # into the prefix instead: nothing of them lands in the home folder,
        # and two runs never meet there.
        for folder in self.home.iterdir():
            if folder.is_symlink():
                folder.unlink()
                folder.mkdir()
        self.programs = self.home / "AppData/Local/Programs/ОРВИК-01"
        self.uninstaller = f"C:\\users\\{self.user}\\AppData\\Local\\Programs\\ОРВИК-01\\uninstall.exe"
        self.work = self.home / "Documents/ОРВИК-01"
        self.shortcut = self.home / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ОРВИК-01.lnk"
        self.object = self.home / "Documents/Объект 7"
        self.link_dir = self.home / "Documents/Связь №2"
        self.sim = self.host / "tools/sim/orvik-sim"
        self.linux_export = self.host / "tools/export/orvik-export"
        self.linux_linkcheck = self.host / "tools/linkcheck/orvik-linkcheck"

    def scenario(self, name, steps):
        """What the scenario NAME saw: run now by STEPS (a function returning a dict) unless it ran in
        this session before."""
        record = self.state / f"{name}.json"
        if record.is_file():
            return json.loads(record.read_text())
        print(f"scenario {name}")
        seen = steps()
        record.write_text(json.dumps(seen, ensure_ascii=False))
        return seen

    def com_ports(self, **links):
        """Every COM port of the prefix leads to /dev/null (wine would otherwise open this machine's
        /dev/ttyS devices), but those given as comN=PATH; a port beyond 16 is there only while it is given
        (a link in dosdevices is all a prefix has of such a port)."""
        dosdevices = self.prefix / "dosdevices"
        for port in dosdevices.glob("com*"):
            number = port.name[3:]
            if number.isdigit() and int(number) > 16 and port.name not in links:
                port.unlink()
        for n in range(1, 17):
            port = dosdevices / f"com{n}"
            if port.is_symlink() or port.exists():
                port.unlink()
            port.symlink_to(links.get(f"com{n}", "/dev/null"))
        for name, target in links.items():
            port = dosdevices / name
            if not port.is_symlink():
                port.symlink_to(target)

    def simulator(self, port, args, log):
        """A Linux orvik-sim behind COM<PORT> of the prefix, as a context manager."""
        return Simulator(self, port, args, log)

    def com23_meter(self, log):
        """A Linux orvik-sim serving a meter behind COM23 of the prefix, as a context manager: a port beyond
        the numbered ones that only the prefix's dosdevices link knows (wine's DOS devices, SERIALCOMM and
        SetupAPI know nothing of it), with the archive of SettingsWindowTest's WineArchivePlan (a wide
        meter, layout 3, four recordings)."""
        return Simulator(self, 23, ["--speed-index", "3", "--wide", "--generate", "3:4:500", "--seed", "7"], log)

    def reg_query_uninstall(self):
        key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik"
        return desktop.run(desktop.wine("reg", "query", key, "/v", "UninstallString"), timeout=60)


class Simulator:
    def __init__(self, session, port, args, log):
        self.session, self.port, self.args, self.log = session, port, args, log
        self.process = None

    def __enter__(self):
        ready = self.session.ports / "ready"
        ready.unlink(missing_ok=True)
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen(
                [str(self.session.sim), *self.args, "--port-dir", str(self.session.ports), "--port", str(self.port),
                 "--ready-file", str(ready)], stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not desktop.wait_until(lambda: ready.is_file() and ready.stat().st_size > 0, 5):
            self.__exit__(None, None, None)
            pytest.fail(f"the simulator behind COM{self.port} did not start:\n{Path(self.log).read_text()}")
        self.session.com_ports(**{f"com{self.port}": str(self.session.ports / f"COM{self.port}")})
        return self

    def __exit__(self, *exc):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)
        self.session.com_ports()
        return False


@pytest.fixture(scope="session")
def session():
    return Session()


@pytest.fixture
def xlsx(session):
    if not session.xlsx:
        pytest.skip("this Windows build writes no Excel workbooks (no libxlsxwriter for Windows)")


# The chain of the installer.

@pytest.fixture
def silent_install(session):
    def steps():
        done = desktop.run(desktop.wine(session.setup, "/S"), timeout=120)
        return {"status": done.returncode}
    return session.scenario("silent-install", steps)


@pytest.fixture
def installed_run(session, silent_install):
    """The installed orvik.exe started in Documents\\ОРВИК-01, as the Start-menu entry does; F1, Esc, and
    Alt+F4 as a person closes it."""
    def steps():
        seen = {"main": False, "help": False, "help_closed": False, "closed": False, "notes": ""}
        log = session.scratch / "orvik.log"
        program = desktop.start(desktop.wine(session.programs / "orvik.exe"), session.work, log, 120)
        window = desktop.find_window("^ОРВИК-01$", 60)
        if window:
            seen["main"] = True
            desktop.shot("installed-main")
            # F1 opens the program's own help window on the main window's
            # page, from the manual beside the installed program.
            desktop.keys("F1", window=window)
            help_window = desktop.find_window("^Руководство оператора$", 60)
            if help_window:
                seen["help"] = True
                desktop.shot("installed-help")
                desktop.keys("Escape", window=help_window)
                time.sleep(1)
                seen["help_closed"] = not desktop.visible("^Руководство оператора$")
            else:
                seen["notes"] = desktop.missing("Руководство оператора", 60, log, "help")
            # Closed as a person would (Alt+F4), and waited for until it is gone.
            desktop.keys("alt+F4", window=window)
        else:
            seen["notes"] = log.read_text(errors="replace")
        seen["closed"] = desktop.wait_until(lambda: program.poll() is not None, 20) and window is not None
        desktop.stop(program)
        return seen
    return session.scenario("installed-run", steps)


@pytest.fixture
def silent_uninstall(session, installed_run):
    def steps():
        done = desktop.run(desktop.wine(session.uninstaller, "/S"), timeout=120)
        # The uninstaller runs on from a copy of itself (the wine server
        # stays up for the whole session, so waiting for it is no use):
        # wait for its work.
        desktop.wait_until(lambda: not session.programs.exists(), 60)
        return {"status": done.returncode}
    return session.scenario("silent-uninstall", steps)


def installer_window(session, program, title, shot, name):
    """PROGRAM (the installer or the uninstaller) started, and its window TITLE waited for up to a minute
    and photographed as SHOT.png; the window (None when it did not come) and what was on the screen then
    (NAME: its log, its picture)."""
    log = session.scratch / f"{name}.log"
    desktop.start(desktop.wine(program), session.scratch, log, 300)
    window = desktop.find_window(f"^{title}$", 60)
    if not window:
        return None, desktop.missing(title, 60, log, name)
    desktop.shot(shot, 1)
    return window, ""


@pytest.fixture
def page_install(session, silent_uninstall):
    """The installer through its pages: Enter on each ("Далее" on the components page, "Установить" on
    the folder's, "Готово")."""
    def steps():
        components, notes = installer_window(session, session.setup, "Установка ОРВИК-01: Параметры установки",
                                             "installer-components", "installer")
        if components:
            desktop.keys("Return", window=components)
            time.sleep(2)
            desktop.keys("Return")
            desktop.wait_until(lambda: all((session.programs / name).is_file() for name in ("uninstall.exe", "orvik.exe")),
                               60)
            time.sleep(2)
            desktop.keys("Return")
        return {"components": components is not None, "notes": notes}
    return session.scenario("page-install", steps)


@pytest.fixture
def question_uninstall(session, page_install):
    """The uninstaller with its question: "Удалить", then "Закрыть"."""
    def steps():
        if not (session.programs / "uninstall.exe").is_file():
            return {"question": False, "notes": "no uninstall.exe: the installer's pages installed nothing"}
        question, notes = installer_window(session, session.uninstaller, "Удаление ОРВИК-01: Подтверждение",
                                           "uninstall-question", "uninstaller")
        if question:
            desktop.keys("Return", window=question)
            desktop.wait_until(lambda: not session.programs.exists(), 60)
            time.sleep(1)
            desktop.keys("Return")
        return {"question": question is not None, "notes": notes}
    return session.scenario("question-uninstall", steps)


# The deployed program (no installer), its working files in a folder whose
# name has a blank and Cyrillic letters.

def deployed_program(session, log, seconds):
    """The deployed orvik.exe started in Объект 7 (for five minutes at most), and its main window waited
    for up to SECONDS: the process, the window (None when it did not come) and what was on the screen
    then."""
    program = desktop.start(desktop.wine(session.deployed / "orvik.exe"), session.object, log, 300)
    window = desktop.find_window("^ОРВИК-01$", seconds)
    return program, window, "" if window else desktop.missing("ОРВИК-01", seconds, log, log.stem)


@pytest.fixture
def downloads(session):
    """From one simulated meter behind COM3: the window program's download into Documents\\Объект 7
    (the summary window, then the chart from its grid), the same archive downloaded by the Linux build,
    and by orvik-linkcheck.exe in Documents\\Связь №2."""
    def steps():
        seen = {"summary": False, "chart": False, "notes": ""}
        session.object.mkdir(parents=True, exist_ok=True)
        session.link_dir.mkdir(parents=True, exist_ok=True)
        with session.simulator(3, ["--generate", "2:3:400"], session.scratch / "sim.log"):
            log = session.scratch / "main2.log"
            # A fresh start under wine on a loaded machine has once taken
            # longer than a minute to show its window: two minutes' room.
            program, window, seen["notes"] = deployed_program(session, log, 120)
            summary = None
            if window:
                # "считать архив" is the second button; the keyboard reaches it.
                desktop.keys("Tab", "space", window=window, clear=False)
                summary = desktop.find_window("^Краткие сведения о считанном архиве$", 90)
                if not summary:
                    seen["notes"] = desktop.missing("Краткие сведения о считанном архиве", 90, log, "summary")
            if summary:
                seen["summary"] = True
                desktop.shot("summary")
                # The grid has the focus with the first recording chosen;
                # "график" is the button before it.
                desktop.keys("shift+Tab", "space", window=summary)
                # A view's title goes on with " — " and the recording it shows.
                chart = desktop.find_window("^Графическое представление( — .*)?$", 60)
                if chart:
                    seen["chart"] = True
                    desktop.shot("chart", 4)
                else:
                    seen["notes"] = desktop.missing("Графическое представление", 60, log, "chart")
            desktop.stop(program)
            desktop.run([session.linux_linkcheck, "download"], cwd=session.linux,
                        env={**os.environ, "ORVIK_PORT_DIR": str(session.ports)}, timeout=120)
            desktop.run(desktop.wine(session.deployed / "orvik-linkcheck.exe", "download"), cwd=session.link_dir,
                        timeout=120)
        return seen
    return session.scenario("downloads", steps)


def linkcheck_lines(done):
    """The "key<TAB>value" lines of orvik-linkcheck's output, as [key, value] pairs."""
    pairs = []
    for line in done.stdout.decode(errors="replace").replace("\r\n", "\n").splitlines():
        key, _, value = line.partition("\t")
        pairs.append([key, value])
    return pairs


@pytest.fixture
def com23_linkcheck(session):
    """From the meter behind COM23: the deployed orvik-linkcheck.exe's port list with its sources, its
    download of that port alone into Documents\\Связь COM23, and the Linux build's download from the same
    simulator by the same name."""
    def steps():
        windows_dir = session.home / "Documents/Связь COM23"
        linux_dir = session.linux / "com23"
        for folder in (windows_dir, linux_dir):
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "port").write_bytes(b"\x01\x02")
        download = ["download", "--port", "COM23", "--only"]
        with session.com23_meter(session.scratch / "sim-com23-linkcheck.log"):
            ports = desktop.run(desktop.wine(session.deployed / "orvik-linkcheck.exe", "ports", "--sources"),
                                cwd=windows_dir, timeout=120)
            windows = desktop.run(desktop.wine(session.deployed / "orvik-linkcheck.exe", *download), cwd=windows_dir,
                                  timeout=300)
            linux = desktop.run([session.linux_linkcheck, *download], cwd=linux_dir,
                                env={**os.environ, "ORVIK_PORT_DIR": str(session.ports)}, timeout=300)
        return {"ports": linkcheck_lines(ports), "windows": linkcheck_lines(windows), "linux": linkcheck_lines(linux),
                "windows_dir": str(windows_dir), "linux_dir": str(linux_dir),
                "notes": (ports.stderr + windows.stderr + linux.stderr).decode(errors="replace")}
    return session.scenario("com23-linkcheck", steps)


@pytest.fixture
def recording(session, downloads):
    """Recording 1 of the downloaded archive extracted as Запись №1.orv by orvik-export.exe in Объект 7,
    and by the Linux build beside its own download."""
    def steps():
        args = ["extract", "bigtmp.dat", "--speed-index", "2", "--recording", "1", "Запись №1.orv"]
        windows = desktop.run(desktop.wine(session.deployed / "orvik-export.exe", *args), cwd=session.object,
                              timeout=60)
        linux = desktop.run([session.linux_export, *args], cwd=session.linux, timeout=60)
        return {"windows": windows.returncode, "linux": linux.returncode}
    return session.scenario("recording", steps)


@pytest.fixture
def opened_recording(session, recording):
    """"открыть файл" through the Windows file dialog: the dialog opens in the program's folder,
    Объект 7, is taken to Documents, where the Cyrillic folders show, and given
    "Объект 7\\Запись №1.orv" in its file name field; then "сохранить в Excel" in the window of the
    opened recording, through the file dialog again, into Объект 7\\Отчёт.xlsx."""
    def steps():
        seen = {"dialog": False, "heading": False, "workbook_dialog": None, "notes": ""}
        (session.object / "smalltmp.dat").unlink(missing_ok=True)
        log = session.scratch / "main3.log"
        program, window, seen["notes"] = deployed_program(session, log, 60)
        dialog = heading = None
        if window:
            # "открыть файл" is the first button and has the focus.
            desktop.keys("space", window=window, clear=False)
            dialog = desktop.other_window([window], 60)
            if not dialog:
                seen["notes"] = desktop.missing("(the file dialog)", 60, log, "dialog")
        if dialog:
            seen["dialog"] = True
            desktop.paste_into(dialog, f"C:\\users\\{session.user}\\Documents")
            desktop.keys("Return")
            time.sleep(2)
            desktop.paste_into(dialog, "Объект 7\\Запись №1.orv")
            desktop.shot("file-dialog", 1)
            desktop.keys("Return")
            # An opened recording shows its heading, in the window "Краткие
            # сведения". Now and then wine leaves that window unmapped on
            # the display (the program has made and shown it: the main window
            # is no longer active); it is then looked for by its title alone.
            heading = desktop.find_window("^Краткие сведения( — .*)?$", 30)
            if heading:
                desktop.shot("opened-recording")
            else:
                heading = desktop.find_window("^Краткие сведения( — .*)?$", 30, visible=False)
                if heading:
                    print('the window "Краткие сведения" is there but not mapped on the display')
                    desktop.shot("unmapped-heading", 0)
                else:
                    seen["notes"] = desktop.missing("Краткие сведения", 60, log, "heading")
            seen["heading"] = heading is not None
        if heading and session.xlsx:
            # "сохранить в Excel": the seventh button, six Tabs from "печать",
            # which has the focus. The file dialog opens in Documents, where
            # the last one ended.
            desktop.keys(*["Tab"] * 6, "space", window=heading)
            workbook_dialog = desktop.other_window([heading, window], 30)
            seen["workbook_dialog"] = workbook_dialog is not None
            if workbook_dialog:
                desktop.paste_into(workbook_dialog, "Объект 7\\Отчёт.xlsx")
                desktop.keys("Return")
                workbook = session.object / "Отчёт.xlsx"
                desktop.wait_until(lambda: workbook.is_file() and workbook.stat().st_size > 0, 30)
                desktop.shot("saved-workbook", 1)
            else:
                seen["notes"] = desktop.missing("(the file dialog of сохранить в Excel)", 30, log, "excel-dialog")
        desktop.stop(program)
        return seen
    return session.scenario("opened-recording", steps)


# The window tests built for Windows.

@pytest.fixture
def window_test(session):
    """run(NAME, PLATFORM, *ARGS, env=...): the window test program NAME from the deployed test folder
    under wine, on PLATFORM ("offscreen", "windows", or None for none on its command line: wine drops
    the QT_* variables), under a time limit; Qt Test writes its own output file, since under wine its
    standard output does not reach a redirection. Fails unless it exits 0 with its totals; prints them
    and what it skipped, and why."""
    def run(name, platform, *args, env=None):
        work = session.scratch / "window-tests"
        work.mkdir(exist_ok=True)
        output = f"{name}-{args[0]}" if args else name
        log = work / f"{output}.log"
        log.unlink(missing_ok=True)
        platform_args = ["-platform", platform] if platform else []
        started = time.monotonic()
        done = desktop.run(desktop.wine(session.window_tests / f"{name}.exe", *platform_args, "-o",
                                        f"{output}.log,txt", *args),
                           cwd=work, timeout=900, env={**os.environ, **(env or {})})
        text = log.read_bytes().decode(errors="replace") if log.is_file() else \
            (done.stdout + done.stderr).decode(errors="replace")
        totals = [line for line in text.splitlines() if line.startswith("Totals:")]
        took = round(time.monotonic() - started)
        print(f"{name} ({platform or '-'}{', ' + ' '.join(args) if args else ''}): "
              f"{totals[-1] if totals else 'no totals'}, exit {done.returncode} ({took} s)")
        for line in text.splitlines():
            if line.startswith("SKIP"):
                print("     " + line)
        failures = [line for line in text.splitlines()
                    if line.startswith(("FAIL!", "XPASS", "QFATAL", "   Loc:")) or "Actual" in line or "Expected" in line]
        assert done.returncode == 0 and totals, "\n".join(failures[:60] or text.splitlines()[-40:])
    session.com_ports()
    return run
