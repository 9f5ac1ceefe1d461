#!/usr/bin/python3
"""Reads the stage of a running Kalvex as a screen reader does, through the
AT-SPI registry: starts `kalvex --demo --lang en`, finds its window, reads the
names and descriptions of the stage's first items and checks them against
the bundled demo scenario, presses End and sees the current item change, and
waits for the announcement of a new status (a name change of the object of
the notification role): the show's first statuses are announced within 2 s
of the mode pane turning to Real-Time mode. It reads the actions of the top
item (the version-1 demo's cards have no status pages: the menu and the copy
of the text) and does the menu's action, which opens the card's menu: the
focus on its first item is heard, and Escape closes it. Then, back at the
oldest card, it reads the band of new statuses in the stage's description,
and sees End clear it. Run inside a private session bus and X server
(tests/atspi/run-stage-reader); every wait has a bound, and Kalvex is
started and stopped by its process id."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

KALVEX = sys.argv[1]
SCENARIO = sys.argv[2]


def fail(message):
    print("FAIL: " + message, flush=True)
    raise SystemExit(1)


def scenario_cards(path):
    """(name, text) pairs the demo scenario can show: the member's name and
    the status text up to its first placeholder."""
    names = {}
    cards = []
    with open(path, encoding="utf-8") as scenario:
        for line in scenario:
            fields = [field.strip() for field in line.rstrip("\n").split("|")]
            if fields[0] == "member" and len(fields) >= 4:
                names[fields[1]] = fields[3]
            elif fields[0] == "status" and len(fields) >= 4:
                text = "|".join(line.split("|")[3:]).strip()
                cards.append((fields[2], text.split("{")[0]))
    return [(names.get(member, ""), text) for member, text in cards]


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = condition()
        except Exception:  # the tree changes under the reader; look again
            value = None
        if value:
            return value
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(node, predicate, depth=0):
    if node is None or depth > 12:
        return None
    if predicate(node):
        return node
    for child in node:
        found = find(child, predicate, depth + 1)
        if found is not None:
            return found
    return None


def items(stage):
    return [(item.name, item.description,
             item.getState().contains(pyatspi.STATE_SELECTED)) for item in stage]


def action_names(item):
    action = item.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def run_loop(seconds, done):
    """Runs the event loop until done() or the bound passes."""
    loop = GLib.MainLoop()
    deadline = time.monotonic() + seconds

    def check():
        if done() or time.monotonic() > deadline:
            loop.quit()
            return False
        return True

    GLib.timeout_add(100, check)
    loop.run()


def main():
    cards = scenario_cards(SCENARIO)
    home = tempfile.mkdtemp(prefix="kalvex-atspi-")
    os.mkdir(os.path.join(home, "runtime"), 0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_ACCESSIBILITY": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    names_heard = []
    # When (time.monotonic(), as the events are handled) the mode pane said
    # Real-Time mode and the first announcement came.
    heard_at = {}

    all_names = []

    def on_name(event):
        try:
            name = str(event.any_data)
            all_names.append((event.source.getRoleName(), name))
            if event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                names_heard.append(event.source.name)
                heard_at.setdefault("announcement", time.monotonic())
            elif event.source.name == "Real-Time mode":
                heard_at.setdefault("real-time", time.monotonic())
        except Exception as error:
            all_names.append(repr(error))

    focus_heard = []
    # The items of the menus whose items got the focus: (item, [its menu's items]).
    menu_items_heard = []

    def on_focus(event):
        try:
            if event.source.getRole() == pyatspi.ROLE_LIST_ITEM and event.detail1 == 1:
                focus_heard.append(event.source.name)
            elif event.source.getRole() == pyatspi.ROLE_MENU_ITEM and event.detail1 == 1:
                menu_items_heard.append(
                    (event.source.name, [child.name for child in event.source.parent]))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    kalvex = subprocess.Popen([KALVEX, "--demo", "--lang", "en", "--quit-after", "120"], env=env)
    try:
        app = wait_for("Kalvex in the registry", lambda: find_application(kalvex.pid), 30)
        print("found application", app.name, flush=True)
        stage = wait_for("the stage list", lambda: find(
            app, lambda n: n.getRole() == pyatspi.ROLE_LIST and n.name == "Stage"), 30)
        shown = wait_for("two cards on the stage",
                         lambda: items(stage) if stage.childCount >= 2 else None, 60)
        for name, description, _ in shown[:3]:
            print("item:", name, "|", description, flush=True)
            if not any(name == n and description.startswith(t) for n, t in cards):
                fail("item %r / %r is not a card of the demo scenario" % (name, description))
        if not shown[0][2] or any(selected for _, _, selected in shown[1:]):
            fail("the top card is not the one current item")

        status_bar = find(app, lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)
        if status_bar is None:
            fail("no status bar")
        mode = find(status_bar, lambda n: n.description == "Update mode")
        if mode is None or not mode.name:
            fail("no mode pane with a text in the status bar")
        print("mode pane:", mode.name, flush=True)

        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                 str(kalvex.pid)], capture_output=True, text=True,
                                timeout=20).stdout.split()
        if not window:
            fail("no X window of Kalvex")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[-1]], timeout=20, check=True)
        before = items(stage)[0]
        subprocess.run(["xdotool", "key", "End"], timeout=20, check=True)
        after = wait_for("the current item to change after End", lambda: (
            items(stage)[0] if items(stage)[0][:2] != before[:2] and items(stage)[0][2]
            else None), 20)
        print("current after End:", after[0], "|", after[1], flush=True)
        run_loop(5, lambda: after[0] in focus_heard)
        if after[0] not in focus_heard:
            fail("no focus event of the new current item (heard %r)" % focus_heard)

        # What a card offers: on the version-1 demo no page to open, the menu
        # and the copy of the text. The menu's action opens the card's menu
        # (a popup, which the registry's tree does not list): Down puts the
        # focus on its first item, whose menu is read from the event.
        current = stage[0]
        names = action_names(current)
        print("actions:", names, flush=True)
        if names != ["ShowMenu", "copy text"]:
            fail("the current item's actions are %r" % names)
        # The menu opens on the program's event loop: a Down that came before
        # it moved the stage instead, and the menu is asked for again (at most
        # three times).
        for _ in range(3):
            current = stage[0]
            if not current.queryAction().doAction(names.index("ShowMenu")):
                fail("the menu action was refused")
            run_loop(1, lambda: False)
            subprocess.run(["xdotool", "key", "Down"], timeout=20, check=True)
            run_loop(5, lambda: menu_items_heard)
            if menu_items_heard:
                break
        if not menu_items_heard:
            fail("no item of the card's menu got the focus")
        print("menu item focused:", menu_items_heard[0], flush=True)
        if menu_items_heard[0][0] != "Copy text":
            fail("the card's menu holds %r" % (menu_items_heard[0][1],))
        subprocess.run(["xdotool", "key", "Escape"], timeout=20, check=True)
        run_loop(1, lambda: False)

        # The show releases statuses in Real-Time mode; with the stage at the
        # newest card they are announced, the first ones with the run that
        # ends the wait (the events are handled as they come from here on).
        # The initial load adds older cards until Waiting mode.
        wait_for("the end of the initial load", lambda: mode.name in (
            "Waiting...", "Real-Time mode"), 60)
        run_loop(0.5, lambda: False)
        started_before = "real-time" in heard_at
        subprocess.run(["xdotool", "key", "End"], timeout=20, check=True)
        run_loop(60, lambda: "real-time" in heard_at and
                 any("new status" in n for n in names_heard))
        if not any("new status" in n for n in names_heard):
            fail("no announcement of a new status (heard %r; all %r; mode pane %r; %d items)"
                 % (names_heard, all_names[-10:], mode.name, stage.childCount))
        print("announced:", names_heard, flush=True)
        if started_before:
            print("the show started before the reader was at the newest card:"
                  " the first announcement's time is not checked", flush=True)
        else:
            gap = heard_at["announcement"] - heard_at["real-time"]
            print("first announcement %.1f s after Real-Time mode" % gap, flush=True)
            if gap > 2.0:
                fail("the show's first statuses were announced %.1f s after Real-Time mode"
                     % gap)

        # Back at the oldest card with follow mode off, the statuses the
        # show releases lie below the view: the stage's description reads
        # the band's count, and End, which shows them, clears it.
        subprocess.run(["xdotool", "key", "Home"], timeout=20, check=True)
        band = wait_for("the band of new statuses in the stage's description", lambda: (
            stage.description if "new status" in stage.description else None), 90)
        print("band:", band, flush=True)
        if not band.startswith("\u2193 "):
            fail("the band reads %r" % band)
        subprocess.run(["xdotool", "key", "End"], timeout=20, check=True)
        wait_for("the band to go after End",
                 lambda: "new status" not in stage.description, 20)
    finally:
        kalvex.terminate()
        try:
            kalvex.wait(10)
        except subprocess.TimeoutExpired:
            kalvex.kill()
            kalvex.wait(10)
        shutil.rmtree(home, ignore_errors=True)
    print("PASS", flush=True)


main()
