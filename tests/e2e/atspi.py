"""A screen reader for the end-to-end tests: lists a running program's accessible objects over
AT-SPI and acts on them, and listens for the notifications it would speak, on a D-Bus session bus
of the test's own.

Both the bus and the reader can run as another user (user=(uid, gid), as root only), for sessions
whose compositor and programs run as that user.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time

from waiting import STARTUP_TIMEOUT, kill, wait_until

# Debian's interpreter: python3-gi and python3-pyatspi install there, whichever python3 runs us.
SYSTEM_PYTHON = "/usr/bin/python3"
READER_TIMEOUT = 30

# The screen reader. argv: the program's pid, then "tree", "press NAME" (the press action of the
# button named NAME), "type NAME TEXT" (sets the text of the text box named NAME), "focus NAME"
# (gives the button or text box named NAME the keyboard focus), "text NAME" (prints the text box's text as
# JSON) or "actions NAME" (prints the descriptions of the button's actions as JSON, as the user
# hears them). Prints the program's objects as JSON,
# [{"role": ..., "name": ..., "active": ..., "description": ...}, ...] in tree order, the program
# itself first, after acting if asked. Exits 3 while the program has not shown up on the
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
        active = node.get_state_set().contains(Atspi.StateType.ACTIVE)
        found.append((node, node.get_role_name(), node.get_name(), active,
                      node.get_description()))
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
if command in ("press", "type", "focus", "text", "actions"):
    wanted = {"press": ["push button"], "actions": ["push button"],
              "focus": ["push button", "text"]}.get(command, ["text"])
    target = [n for n, role, name, _, _ in nodes if name == sys.argv[3] and role in wanted]
    if len(target) != 1:
        sys.exit("%d %s objects named %r" % (len(target), " or ".join(wanted), sys.argv[3]))
    if command == "actions":
        action = target[0].get_action_iface()
        print(json.dumps([action.get_action_description(i)
                          for i in range(action.get_n_actions())]))
        sys.exit(0)
    if command == "text":
        text = target[0].get_text_iface()
        print(json.dumps(text.get_text(0, text.get_character_count())))
        sys.exit(0)
    if command == "focus":
        if not target[0].get_component_iface().grab_focus():
            sys.exit("cannot focus %r" % sys.argv[3])
    elif command == "press":
        action = target[0].get_action_iface()
        names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
        if "press" not in names:
            sys.exit("no press action on %r: %s" % (sys.argv[3], names))
        action.do_action(names.index("press"))
    else:
        editable = target[0].get_editable_text_iface()
        if editable is None or not editable.set_text_contents(sys.argv[4]):
            sys.exit("cannot type into %r" % sys.argv[3])
print(json.dumps([{"role": role, "name": name, "active": active, "description": description}
                  for _, role, name, active, description in nodes]))
"""

# The ear of the screen reader. argv: the program's pid, then the pids of other programs whose
# windows it follows. Prints "ready" once it listens, then a JSON line
# {"kind": ..., "role": ..., "name": ...} for each notification of the program that comes into view
# (kind "notification"), as Orca speaks it, for each object of the program that takes the focus
# (kind "focus"), and each time a window of the other programs is activated or deactivated (kind
# "activate" or "deactivate": a screen reader reads the window again then), in the order it hears
# them.
LISTENER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid = int(sys.argv[1])
others = {int(other) for other in sys.argv[2:]}

def heard(event):
    try:
        source = event.source
        if event.type.startswith("window:"):
            if source.get_process_id() in others:
                print(json.dumps({"kind": event.type.split(":")[1], "role": source.get_role_name(),
                                  "name": source.get_name()}), flush=True)
            return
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
listener.register("window:activate")
listener.register("window:deactivate")
print("ready", flush=True)
Atspi.event_main()
"""


def reader_available():
    if not os.access(SYSTEM_PYTHON, os.X_OK) or shutil.which("dbus-daemon") is None:
        return False
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    return probe.returncode == 0


def as_user(user, args):
    """args run as user (uid, gid), or as they are for None."""
    if user is None:
        return list(args)
    return ["setpriv", "--reuid=%d" % user[0], "--regid=%d" % user[1], "--clear-groups",
            "--"] + list(args)


class SessionBus:
    """A D-Bus session bus of its own; the accessibility bus starts on it when first asked for."""

    def __init__(self, env, user=None, log_path=None):
        """log_path, if given, gets the output of the bus and of the services it starts."""
        self.user = user
        self.home = tempfile.mkdtemp(prefix="slatewick-bus-")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        if user is not None:
            for path in (self.home, runtime):
                os.chown(path, *user)
        self.env = dict(env, HOME=self.home, XDG_RUNTIME_DIR=runtime)
        # The bus listens in its own runtime folder: Debian's session.conf says /tmp, which an
        # ordinary user may not write on every machine.
        self.log_path = log_path or os.path.join(self.home, "bus.log")
        with open(self.log_path, "wb") as log:
            if user is not None:
                os.chown(self.log_path, *user)
            self.proc = subprocess.Popen(
                as_user(user, ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=unix:dir=" + runtime, "--print-address=1"]),
                env=self.env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], STARTUP_TIMEOUT)
        line = self.proc.stdout.readline().decode().strip() if ready else ""
        if not line:
            said = self.log()
            self.stop()
            raise RuntimeError("dbus-daemon did not report its address; it said:\n" + said)
        self.address = line

    def log(self):
        """What the bus and the services it started have said so far."""
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode(errors="replace")[-3000:]
        except OSError:
            return ""

    def stop(self):
        # The accessibility bus and its registry were started by the bus, in its process group.
        kill(self.proc)
        self.proc.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


class ScreenReader:
    """Asks the accessibility bus about one running program."""

    def __init__(self, bus, pid):
        self.env = dict(bus.env, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.pid = pid
        self.user = bus.user

    def _run(self, *args):
        try:
            command = [SYSTEM_PYTHON, "-c", READER, str(self.pid)] + list(args)
            result = subprocess.run(as_user(self.user, command),
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=READER_TIMEOUT)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("the screen reader hung: %s" % (args,)) from error
        return result

    def _tree(self):
        result = self._run("tree")
        if result.returncode == 3:
            return None
        if result.returncode != 0:
            raise AssertionError("the screen reader failed: " + result.stderr.decode())
        return json.loads(result.stdout)

    def objects(self):
        """[(role, name)] of the program's accessible objects, or None while it is not there."""
        tree = self._tree()
        return None if tree is None else [(o["role"], o["name"]) for o in tree]

    def described_objects(self):
        """[(role, name, description)] of the program's accessible objects, the program first, or
        None while it is not there."""
        tree = self._tree()
        return None if tree is None else [(o["role"], o["name"], o["description"]) for o in tree]

    def actions(self, name):
        """The descriptions of a button's actions, in the program's language."""
        result = self._run("actions", name)
        if result.returncode != 0:
            raise AssertionError("the actions of %r: %s" % (name, result.stderr.decode()))
        return json.loads(result.stdout)

    def listen(self, test, others=()):
        """Starts listening for the program's notifications, and for the activation of the windows
        of the programs whose pids are in others; returns a Notifications."""
        # Unbuffered: select() sees only what is not yet read.
        args = [SYSTEM_PYTHON, "-c", LISTENER, str(self.pid)] + [str(pid) for pid in others]
        proc = subprocess.Popen(as_user(self.user, args),
                                env=self.env, bufsize=0, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        test.addCleanup(proc.stdout.close)
        test.addCleanup(kill, proc)
        ready, _, _ = select.select([proc.stdout], [], [], READER_TIMEOUT)
        if not ready or proc.stdout.readline().strip() != b"ready":
            test.fail("the screen reader's listener did not start")
        return Notifications(proc)

    def active_windows(self):
        """Names of the program's windows that have the keyboard focus of the desktop."""
        return [o["name"] for o in self._tree() or []
                if o["active"] and o["role"] in ("frame", "dialog", "window")]

    def press(self, name):
        result = self._run("press", name)
        if result.returncode != 0:
            raise AssertionError("pressing %r failed: %s" % (name, result.stderr.decode()))

    def type(self, name, text):
        result = self._run("type", name, text)
        if result.returncode != 0:
            raise AssertionError("typing into %r failed: %s" % (name, result.stderr.decode()))

    def focus(self, name):
        """Gives the button or text box named name the keyboard focus within its window."""
        result = self._run("focus", name)
        if result.returncode != 0:
            raise AssertionError("focusing %r failed: %s" % (name, result.stderr.decode()))

    def text(self, name):
        """The text in the text box named name."""
        result = self._run("text", name)
        if result.returncode != 0:
            raise AssertionError("reading %r failed: %s" % (name, result.stderr.decode()))
        return json.loads(result.stdout.splitlines()[0])

    def wait_for_names(self, test, names, message, timeout=20):
        """Waits until the program shows every name in names; returns its [(role, name)]."""
        seen = []

        def shows_all():
            objects = self.objects() or []
            seen[:] = objects
            present = {name for _, name in objects}
            return objects if all(name in present for name in names) else None

        found = wait_until(shows_all, timeout, interval=0.3)
        if not found:
            test.fail("timed out waiting for %s; the screen reader saw %s" % (message, seen))
        return found


class Notifications:
    """What the listener heard, an event at a time."""

    def __init__(self, proc):
        self.proc = proc

    def next(self, timeout, kind="notification"):
        """The name of the next notification (or with kind "focus", (role, name) of the next
        object to take the focus; with kind None, the next event of any kind as a dict), or None
        if none came within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select([self.proc.stdout], [], [],
                                        max(deadline - time.monotonic(), 0))
            line = self.proc.stdout.readline() if ready else b""
            if not line:
                return None
            event = json.loads(line)
            if kind is None:
                return event
            if event["kind"] == kind:
                return event["name"] if kind == "notification" else (event["role"], event["name"])


def accessible_env(bus):
    """What a program needs to talk to the screen reader on bus."""
    return {"DBUS_SESSION_BUS_ADDRESS": bus.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1"}
