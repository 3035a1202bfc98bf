"""Slatewick as a screen reader sees it over AT-SPI, in other languages, and at twice the pixel
density.

The screen reader is a child process on Debian's python3 with pyatspi's Atspi bindings, on a
session bus of the test's own: it lists the program's accessible objects by role and name, it
presses buttons through their accessible action, as Orca does, and it listens for the
notifications that a screen reader speaks as they come into view.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

import harness
from harness import Layout

# Debian's interpreter: python3-gi and python3-pyatspi install there, whichever python3 runs us.
SYSTEM_PYTHON = "/usr/bin/python3"
READER_TIMEOUT = 30

# The screen reader. argv: the program's pid, then "tree", "press NAME" (the press action of the
# button named NAME), "type NAME TEXT" (sets the text of the text box named NAME) or "actions NAME"
# (prints the descriptions of the button's actions as JSON, as the user hears them). Prints the
# program's objects as JSON, [{"role": ..., "name": ..., "description": ...}, ...] in tree order, the
# program itself first, after acting if asked. Exits 3 while the program has not shown up on the
# accessibility bus.
READER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

pid, command = int(sys.argv[1]), sys.argv[2]

def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None

def walk(node, found, depth=0):
    # An object that goes away while we look (a window closing) is left out with its children.
    if node is None or depth > 20:
        return
    try:
        found.append((node, node.get_role_name(), node.get_name(), node.get_description()))
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return
    for child in children:
        walk(child, found, depth + 1)

app = application()
if app is None:
    sys.exit(3)
nodes = []
walk(app, nodes)
if command in ("press", "type", "actions"):
    wanted = "text" if command == "type" else "push button"
    target = [n for n, role, name, _ in nodes if name == sys.argv[3] and role == wanted]
    if len(target) != 1:
        sys.exit("%d %s objects named %r" % (len(target), wanted, sys.argv[3]))
    if command == "actions":
        action = target[0].get_action_iface()
        print(json.dumps([action.get_action_description(i)
                          for i in range(action.get_n_actions())]))
        sys.exit(0)
    if command == "press":
        action = target[0].get_action_iface()
        names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
        if "press" not in names:
            sys.exit("no press action on %r: %s" % (sys.argv[3], names))
        action.do_action(names.index("press"))
    else:
        editable = target[0].get_editable_text_iface()
        if editable is None or not editable.set_text_contents(sys.argv[4]):
            sys.exit("cannot type into %r" % sys.argv[3])
print(json.dumps([{"role": role, "name": name, "description": description}
                  for _, role, name, description in nodes]))
"""

# The ear of the screen reader. argv: the program's pid. Prints "ready" once it listens, then a
# JSON line {"kind": ..., "role": ..., "name": ...} for each notification of the program that comes
# into view (kind "notification"), as Orca speaks it, and for each object that takes the focus
# (kind "focus").
LISTENER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid = int(sys.argv[1])

def heard(event):
    try:
        source = event.source
        if event.detail1 != 1 or source.get_process_id() != pid:
            return
        if event.type.endswith("showing"):
            if source.get_role() != Atspi.Role.NOTIFICATION:
                return
            kind = "notification"
        else:
            kind = "focus"
        # The name as it is now, not as an earlier event left it in the cache.
        source.clear_cache()
        print(json.dumps({"kind": kind, "role": source.get_role_name(),
                          "name": source.get_name()}), flush=True)
    except Exception as error:  # an object gone by the time we look
        print("# %s" % error, file=sys.stderr, flush=True)

listener = Atspi.EventListener.new(heard)
listener.register("object:state-changed:showing")
listener.register("object:state-changed:focused")
print("ready", flush=True)
Atspi.event_main()
"""


def reader_available():
    if not os.access(SYSTEM_PYTHON, os.X_OK) or shutil.which("dbus-daemon") is None:
        return False
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    return probe.returncode == 0


class SessionBus:
    """A D-Bus session bus of its own; the accessibility bus starts on it when first asked for."""

    def __init__(self, env, log_path=None):
        """log_path, if given, gets the output of the bus and of the services it starts."""
        self.home = tempfile.mkdtemp(prefix="slatewick-bus-")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(env, HOME=self.home, XDG_RUNTIME_DIR=runtime)
        log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        if log_path:
            log.close()
        ready, _, _ = select.select([self.proc.stdout], [], [], harness.STARTUP_TIMEOUT)
        line = self.proc.stdout.readline().decode().strip() if ready else ""
        if not line:
            self.stop()
            raise RuntimeError("dbus-daemon did not report its address")
        self.address = line

    def stop(self):
        # The accessibility bus and its registry were started by the bus, in its process group.
        harness._kill(self.proc)
        self.proc.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


class ScreenReader:
    """Asks the accessibility bus about one running program."""

    def __init__(self, bus, pid):
        self.env = dict(bus.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.pid = pid

    def _run(self, *args):
        try:
            result = subprocess.run([SYSTEM_PYTHON, "-c", READER, str(self.pid)] + list(args),
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=READER_TIMEOUT)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("the screen reader hung: %s" % (args,)) from error
        return result

    def described_objects(self):
        """[(role, name, description)] of the program's accessible objects, the program first, or
        None while it is not there."""
        result = self._run("tree")
        if result.returncode == 3:
            return None
        if result.returncode != 0:
            raise AssertionError("the screen reader failed: " + result.stderr.decode())
        return [(o["role"], o["name"], o["description"]) for o in json.loads(result.stdout)]

    def objects(self):
        """[(role, name)] of the program's accessible objects, or None while it is not there."""
        found = self.described_objects()
        return None if found is None else [(role, name) for role, name, _ in found]

    def listen(self, test):
        """Starts listening for the program's notifications; returns a Notifications."""
        # Unbuffered: select() sees only what is not yet read.
        proc = subprocess.Popen([SYSTEM_PYTHON, "-c", LISTENER, str(self.pid)], env=self.env,
                                bufsize=0, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        test.addCleanup(proc.stdout.close)
        test.addCleanup(harness._kill, proc)
        ready, _, _ = select.select([proc.stdout], [], [], READER_TIMEOUT)
        if not ready or proc.stdout.readline().strip() != b"ready":
            test.fail("the screen reader's listener did not start")
        return Notifications(proc)

    def press(self, name):
        result = self._run("press", name)
        if result.returncode != 0:
            raise AssertionError("pressing %r failed: %s" % (name, result.stderr.decode()))

    def actions(self, name):
        """The descriptions of a button's actions, in the program's language."""
        result = self._run("actions", name)
        if result.returncode != 0:
            raise AssertionError("the actions of %r: %s" % (name, result.stderr.decode()))
        return json.loads(result.stdout)

    def type(self, name, text):
        result = self._run("type", name, text)
        if result.returncode != 0:
            raise AssertionError("typing into %r failed: %s" % (name, result.stderr.decode()))

    def wait_for_names(self, test, names, message, timeout=20):
        """Waits until the program shows every name in names; returns its [(role, name)]."""
        seen = []

        def shows_all():
            objects = self.objects() or []
            seen[:] = objects
            present = {name for _, name in objects}
            return objects if all(name in present for name in names) else None

        found = harness.wait_until(shows_all, timeout, interval=0.3)
        if not found:
            test.fail("timed out waiting for %s; the screen reader saw %s" % (message, seen))
        return found


class Notifications:
    """What the listener heard, an event at a time."""

    def __init__(self, proc):
        self.proc = proc

    def next(self, timeout, kind="notification"):
        """The name of the next notification (or with kind "focus", (role, name) of the next
        object to take the focus), or None if none came within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select([self.proc.stdout], [], [],
                                        max(deadline - time.monotonic(), 0))
            line = self.proc.stdout.readline() if ready else b""
            if not line:
                return None
            event = json.loads(line)
            if event["kind"] == kind:
                return event["name"] if kind == "notification" else (event["role"], event["name"])


def accessible_env(bus):
    """What a program needs to talk to the screen reader on bus."""
    return {"DBUS_SESSION_BUS_ADDRESS": bus.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1"}


class ScreenReaderCase(harness.E2ETestCase):
    """A session bus with the accessibility bus on it, and programs started to talk to it."""

    def setUp(self):
        super().setUp()
        if not reader_available():
            self.fail("dbus-daemon, python3-gi or gir1.2-atspi-2.0 is missing: run scripts/deps.sh")
        self.bus = SessionBus(self.xserver.env())
        self.addCleanup(self.bus.stop)

    def start_accessible(self, settings=None, env=None):
        """A run that talks to the screen reader; env is added to its environment."""
        app = harness.Slatewick(self.xserver, harness.binary_path(), settings)
        self.addCleanup(app.stop)
        app.env.update(accessible_env(self.bus))
        app.env.pop("NO_AT_BRIDGE", None)
        if env:
            app.env.update(env)
        app.start()
        return app, ScreenReader(self.bus, app.proc.pid)


class ScreenReaderTest(ScreenReaderCase):
    def test_board_names_every_slot_and_the_clipboard(self):
        app, reader = self.start_accessible(settings={"0": "alpha", "3": " ", "7": "Tom & Jerry"})
        expected = {
            0: "Slot 1: alpha", 1: "Slot 2, empty", 2: "Slot 3, empty", 3: "Slot 4:  ",
            4: "Slot 5, empty", 5: "Slot 6, empty", 6: "Slot 7, empty", 7: "Slot 8: Tom & Jerry"}
        objects = reader.wait_for_names(self, list(expected.values()), "the slot names")
        buttons = [name for role, name in objects if role == "push button"]
        self.assertCountEqual(buttons, list(expected.values()) + ["About Slatewick"])
        self.assertIn(("frame", "Slatewick"), objects)

        # Pressing a filled slot copies it, and the clipboard display's name follows.
        reader.press("Slot 1: alpha")
        objects = reader.wait_for_names(self, ["Clipboard: alpha"], "the copied text")
        self.assertIn(("label", "Clipboard: alpha"), objects)
        reader.press("Slot 8: Tom & Jerry")
        reader.wait_for_names(self, ["Clipboard: Tom & Jerry"], "the next copied text")
        self.assertEqual(self.read_clipboard(), b"Tom & Jerry")

    def test_screen_reader_fills_an_empty_slot(self):
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["Slot 2, empty"], "the empty slot")
        reader.press("Slot 2, empty")
        editor = app.editor(1)
        objects = reader.wait_for_names(self, ["Name:"], "the editor's text box")
        self.assertIn(("text", "Name:"), objects)
        self.assertIn(("dialog", "Slatewick, button 2"), objects)

        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("beta")
        reader.press("OK")
        self.window_gone(harness.editor_title(1))
        reader.wait_for_names(self, ["Slot 2: beta"], "the slot's new name")
        self.assertEqual(app.slot_values().get("1"), "beta")


    def test_program_name_and_shortcut_hints(self):
        app, reader = self.start_accessible(settings={"2": "gamma"})
        reader.wait_for_names(self, ["Slot 3: gamma"], "the slot names")
        objects = reader.described_objects()
        # Assistive tools list the program by its own name, as task bars do.
        self.assertEqual(objects[0][:2], ("application", "Slatewick"))
        # Each slot names its desktop-wide shortcut, held on this display.
        buttons = {name: description for role, name, description in objects
                   if role == "push button"}
        self.assertEqual(buttons["Slot 3: gamma"], "Shortcut: Ctrl+Alt+3")
        self.assertEqual(buttons["Slot 8, empty"], "Shortcut: Ctrl+Alt+8")

    def test_own_copy_is_announced(self):
        app, reader = self.start_accessible(settings={"0": "alpha", "1": "first\nsecond"})
        reader.wait_for_names(self, ["Slot 1: alpha"], "the slot names")
        ear = reader.listen(self)
        # Another program's text is shown, not announced.
        self.own_clipboard(b"other")
        reader.wait_for_names(self, ["Clipboard: other"], "another program's text")

        def announced(slot):
            # The listener counts from the moment the program has heard of it: press until then.
            self.click(app.window, *Layout.slot(slot))
            return ear.next(2)

        self.assertEqual(self.wait_until(lambda: announced(0), 20, "a notification"),
                         "Clipboard: alpha")
        self.assertEqual(self.read_clipboard(), b"alpha")
        # What is heard is the line as shown: the first line of the text. (The presses made
        # while the listener was being registered may still be on their way.)
        self.click(app.window, *Layout.slot(1))
        heard = [ear.next(harness.DEFAULT_TIMEOUT)]
        while heard[-1] == "Clipboard: alpha":
            heard.append(ear.next(harness.DEFAULT_TIMEOUT))
        self.assertEqual(heard[-1], "Clipboard: first", heard)

    def test_about_window_reads_its_notes(self):
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["About Slatewick"], "the about button")
        reader.press("About Slatewick")

        def about_dialog():
            return [o for o in reader.described_objects() or []
                    if o[:2] == ("dialog", "About Slatewick")]

        found = self.wait_until(about_dialog, 20, "the about window as a dialog")
        description = found[0][2]
        for note in ("usage:", "1. click a button.", "2. enter a value and click ok.",
                     "7. the line at the top of the window shows what is in your clipboard now."):
            self.assertIn(note, description)


class LanguageTest(ScreenReaderCase):
    """The program in the user's language, Qt's own texts (a text box's menu) included."""

    LANGUAGES = (
        # name, environment, editor caption, Cancel, a slot's name, Qt's description of a press,
        # what `slatewick --copy 9` says
        ("German", {"LANG": "de_DE.UTF-8"},
         "Slatewick, Schaltfläche 2", "Abbrechen", "Platz 2, leer", "Aktion auslösen",
         "Slatewick: --copy nimmt eine Schaltflächennummer von 1 bis 8, nicht „9“"),
        ("French", {"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr"},
         "Slatewick, bouton 2", "Annuler", "Emplacement 2, vide", "Déclenche l'action",
         "Slatewick : --copy prend un numéro de bouton de 1 à 8, pas « 9 »"),
        ("English", {"LANG": "en_GB.UTF-8"},
         "Slatewick, button 2", "Cancel", "Slot 2, empty", "Triggers the action",
         'Slatewick: --copy takes a button number from 1 to 8, not "9"'),
    )

    def test_captions_in_the_desktops_language(self):
        for name, env, caption, cancel, slot_name, press, refusal in self.LANGUAGES:
            with self.subTest(language=name):
                # The desktop names the language; the locale need not be installed for it.
                app, reader = self.start_accessible(env=dict(env, LC_ALL=""))
                try:
                    reader.wait_for_names(self, [slot_name], "the slot names in " + name)
                    # Qt's own texts come in the same language (a text box's menu shows them too).
                    self.assertIn(press, reader.actions(slot_name))

                    self.click(app.window, *Layout.slot(1))
                    objects = reader.wait_for_names(self, [caption, cancel], "the editor")
                    self.assertIn(("dialog", caption), objects)
                    self.assertIn(("push button", cancel), objects)

                    # The command line answers in the same language.
                    result = subprocess.run([harness.binary_path(), "--copy", "9"], env=app.env,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            timeout=harness.STARTUP_TIMEOUT)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(refusal, result.stderr.decode())
                finally:
                    app.stop()


class HighDpiTest(harness.E2ETestCase):
    """At QT_SCALE_FACTOR=2 every window is exactly twice its size at 96 dpi."""

    def visible_windows(self, app):
        """The program's visible top-level windows."""
        result = self.xserver.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1",
                                   "--pid", str(app.proc.pid)], check=False)
        return {int(w) for w in result.stdout.split()}

    def new_window(self, app, known):
        """The one visible window of the program that is not among known; waits for it."""
        return self.wait_until(
            lambda: (lambda w: w.pop() if len(w) == 1 else None)(self.visible_windows(app) - known),
            message="a new window of slatewick")

    def assert_size(self, window, size):
        self.wait_until(lambda: self.geometry(window)[2:] == size, message="size %s" % (size,))

    def test_every_window_doubles(self):
        app = harness.Slatewick(self.xserver, harness.binary_path())
        self.addCleanup(app.stop)
        app.env["QT_SCALE_FACTOR"] = "2"
        app.start()
        twice = lambda size: (size[0] * 2, size[1] * 2)  # noqa: E731
        scaled = lambda point: (point[0] * 2, point[1] * 2)  # noqa: E731
        self.assert_size(app.window, twice(Layout.CLIENT_SIZE))
        self.save_screenshot(app.window, "main")

        self.click(app.window, *scaled(Layout.slot(0)))
        editor = app.editor(0)
        self.assert_size(editor, twice(Layout.EDITOR_CLIENT_SIZE))
        self.save_screenshot(editor, "editor")
        self.click(editor, *scaled(Layout.EDITOR_CANCEL))
        self.window_gone(harness.editor_title(0))

        known = self.visible_windows(app)
        self.click(app.window, *scaled(Layout.ABOUT))
        about = self.new_window(app, known)
        self.assert_size(about, (4155 // 15 * 2, 5310 // 15 * 2))
        self.save_screenshot(about, "about")

    def save_screenshot(self, window, name):
        """Keeps a picture for a person to look at when SLATEWICK_SHOTS names a folder."""
        folder = os.environ.get("SLATEWICK_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.screenshot(os.path.join(folder, "scale2-%s.png" % name), window)


if __name__ == "__main__":
    harness.main()
