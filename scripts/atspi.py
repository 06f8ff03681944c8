#!/usr/bin/python3
"""Reads the program's windows as a screen reader does, over AT-SPI.

    scripts/atspi.py dump [APP]                the tree of every window: role, name, text
    scripts/atspi.py press NAME [WINDOW] [APP] the control named NAME (in the window whose
                                               name holds WINDOW), through its action
    scripts/atspi.py wait TEXT [SECONDS] [APP] until some name, text or description holds TEXT
    scripts/atspi.py announced TEXT SECONDS [COUNT] [APP]
                                               listens SECONDS for the name-change events a
                                               screen reader announces, and prints each new
                                               name that holds TEXT; success once COUNT
                                               (default 1) different ones came

APP is the application's name on the accessibility bus (default "OrvikPortativUSB", the name the program gives itself).
Needs Debian's gir1.2-atspi-2.0 and python3-gi, an accessibility bus (a
session bus with at-spi-bus-launcher) and the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Exit status 0 on success, 1 when the
application, the control or the text was not found.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and name in (app.get_name() or ""):
            return app
    return None


def text_of(node):
    """The text a reader reads of a node: its text interface, else nothing."""
    try:
        text = node.get_text_iface()
    except Exception:
        return ""
    if text is None:
        return ""
    count = Atspi.Text.get_character_count(text)
    return Atspi.Text.get_text(text, 0, count) if count > 0 else ""


def walk(node, depth=0):
    if node is None:
        return
    yield depth, node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def line(node):
    role = node.get_role_name()
    name = node.get_name() or ""
    text = text_of(node)
    out = f"{role}: \"{name}\""
    if text and text != name:
        out += f" text \"{text[:200]}\""
    description = node.get_description() or ""
    if description:
        out += f" ({description[:120]})"
    return out


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    command = argv[1]
    if command == "dump":
        app = application(argv[2] if len(argv) > 2 else "OrvikPortativUSB")
        if app is None:
            print("no such application on the accessibility bus")
            return 1
        for depth, node in walk(app):
            print("  " * depth + line(node))
        return 0
    if command == "press":
        name = argv[2]
        window = argv[3] if len(argv) > 3 else ""
        app = application(argv[4] if len(argv) > 4 else "OrvikPortativUSB")
        if app is None:
            print("no such application on the accessibility bus")
            return 1
        for i in range(app.get_child_count()):
            top = app.get_child_at_index(i)
            if top is None or window not in (top.get_name() or ""):
                continue
            for _, node in walk(top):
                if (node.get_name() or "") != name:
                    continue
                action = node.get_action_iface()
                if action is not None and Atspi.Action.get_n_actions(action) > 0:
                    said = f"{line(node)} ({Atspi.Action.get_action_name(action, 0)})"
                    Atspi.Action.do_action(action, 0)
                    print(f"pressed {said}")
                    return 0
        print(f"no control named \"{name}\" with an action")
        return 1
    if command == "wait":
        wanted = argv[2]
        seconds = float(argv[3]) if len(argv) > 3 else 10
        name = argv[4] if len(argv) > 4 else "OrvikPortativUSB"
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            app = application(name)
            if app is not None:
                for _, node in walk(app):
                    if (wanted in (node.get_name() or "") or wanted in text_of(node)
                            or wanted in (node.get_description() or "")):
                        print(f"found after {time.monotonic() - started:.2f} s: {line(node)}")
                        return 0
            time.sleep(0.2)
        print(f"\"{wanted}\" did not appear in {seconds} s")
        return 1
    if command == "announced":
        return announced(argv[2], float(argv[3]), int(argv[4]) if len(argv) > 4 else 1,
                         argv[5] if len(argv) > 5 else "OrvikPortativUSB")
    print(__doc__)
    return 2


def announced(wanted, seconds, count, app_name):
    """The names that holds `wanted` as the events of the application bring them."""
    seen = []
    started = time.monotonic()

    def on_event(event):
        try:
            source = event.source
            app = source.get_application() if source is not None else None
            if app is None or app_name not in (app.get_name() or ""):
                return
            name = event.any_data if isinstance(event.any_data, str) else (source.get_name() or "")
        except Exception:
            return
        if wanted in name and name not in seen:
            seen.append(name)
            print(f"announced after {time.monotonic() - started:.2f} s: \"{name}\"")
            if len(seen) >= count:
                Atspi.event_quit()

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    listener.deregister("object:property-change:accessible-name")
    if len(seen) < count:
        print(f"{len(seen)} of {count} announcements holding \"{wanted}\" in {seconds} s")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
