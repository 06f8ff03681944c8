"""What the windows-gui checks do on the wine session's display.

Windows programs run under the session's wine (its prefix and its Xvfb
display come from the environment that scripts/wine-session.sh gives the
tests); their windows are found by title with xdotool, driven by keys, and
photographed into $ORVIK_SHOTS when that is set. xdotool cannot type
Cyrillic letters into a Windows dialog, so such text goes in through the
clipboard (xclip), which wine takes as the Windows one.
"""
import os
import subprocess
import tempfile
import time
from pathlib import Path


def wine(*args):
    """The command line that runs a Windows program under the session's wine."""
    return [os.environ["ORVIK_WINE"], *[str(a) for a in args]]


def run(args, cwd=None, timeout=120, env=None):
    """Runs a command to its end (killed after TIMEOUT seconds); its result, output included. The output
    goes through files, not pipes: a wine program may leave a process of wine's behind that holds them."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([str(a) for a in args], cwd=cwd, env=env, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL)
        try:
            status = process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = -9
        out.seek(0)
        err.seek(0)
        said = err.read() + (b"\n(timed out)" if status == -9 else b"")
        return subprocess.CompletedProcess(process.args, status, out.read(), said)


def start(args, cwd, log, timeout, env=None):
    """Starts a command in the background (ended after TIMEOUT seconds), its output into LOG."""
    with open(log, "wb") as out:
        return subprocess.Popen(["timeout", str(timeout), *[str(a) for a in args]], cwd=cwd, env=env,
                                stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def stop(process, seconds=10):
    """Ends a process started by start() and waits for it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(done, seconds):
    """Waits up to SECONDS until DONE() holds; whether it does."""
    end = time.monotonic() + seconds
    while not done():
        if time.monotonic() >= end:
            return False
        time.sleep(0.5)
    return True


def xdotool(*args, timeout=30):
    try:
        done = subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return []
    return done.stdout.decode(errors="replace").split()


def find_window(pattern, seconds, visible=True):
    """The id of the first window whose whole title matches PATTERN, waited for up to SECONDS; None when
    none came by then."""
    ids = xdotool("search", "--sync", *(["--onlyvisible"] if visible else []), "--name", pattern, timeout=seconds)
    return ids[0] if ids else None


def visible(pattern):
    """The ids of the visible windows whose titles match PATTERN, now."""
    return xdotool("search", "--onlyvisible", "--name", pattern)


def other_window(known, seconds):
    """The id of a visible window of the Windows program other than the windows KNOWN (such as a dialog
    with no title), waited for up to SECONDS; None when none came by then."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for window in xdotool("search", "--onlyvisible", "--classname", r"^orvik\.exe$"):
            if window not in known:
                return window
        time.sleep(0.5)
    return None


def keys(*names, window=None, clear=True):
    """Presses the keys NAMES, in the window WINDOW (focused first) when given."""
    args = ["windowfocus", "--sync", window] if window else []
    xdotool(*args, "key", *(["--clearmodifiers"] if clear else []), *names)


def paste_into(window, text):
    """TEXT into the focused field of WINDOW in place of what was there (through the clipboard)."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    keys("End", "shift+Home", "BackSpace", "ctrl+v", window=window)


def shot(name, delay=2):
    """A picture of the whole screen as $ORVIK_SHOTS/NAME.png when ORVIK_SHOTS is set, after DELAY seconds
    for the windows to finish painting."""
    folder = os.environ.get("ORVIK_SHOTS")
    if not folder:
        return
    Path(folder).mkdir(parents=True, exist_ok=True)
    time.sleep(delay)
    subprocess.run(["import", "-window", "root", f"{folder}/{name}.png"], timeout=60)
    print(f"screenshot {folder}/{name}.png")


def missing(title, seconds, log, name):
    """What is on the screen when the window TITLE did not come within SECONDS, with the end of the
    program's output LOG (and a picture of the screen as missing-NAME.png)."""
    lines = [f'no window "{title}" within {seconds} s; visible windows:']
    for window in xdotool("search", "--onlyvisible", "--name", ""):
        title_of = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, timeout=10)
        lines.append(f'  {window} "{title_of.stdout.decode(errors="replace").strip()}"')
    if log and Path(log).is_file():
        tail = Path(log).read_bytes().decode(errors="replace").splitlines()[-20:]
        lines += ["  | " + line for line in tail]
    shot(f"missing-{name}", 0)
    return "\n".join(lines)
