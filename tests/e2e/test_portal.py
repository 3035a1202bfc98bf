"""Ctrl+Alt+1 .. Ctrl+Alt+8 on Wayland, through xdg-desktop-portal's GlobalShortcuts interface.

Slatewick runs on Debian's weston (headless), on a session bus of the test's own. Two portals:

- A stand-in for the desktop's portal (a Python service on the bus under the portal's name) that
  records what Slatewick asks, remembers the shortcuts it bound, as a desktop does, and sends the
  activation that a desktop sends for a key press. weston has no seat and so no clipboard: the
  copy is seen as Qt's notice that the text found no seat, once per filled slot pressed; which
  text would land on the clipboard cannot be seen here.
- Debian's own xdg-desktop-portal with KDE's backend (xdg-desktop-portal-kde), on the same kind of
  bus: it takes Slatewick's session and its shortcuts. Without a Plasma session behind it the
  backend binds nothing and no key can be pressed, so that part ends at the request.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import unittest

from atspi import SYSTEM_PYTHON, ScreenReader, SessionBus, accessible_env, as_user
from program import binary_path
from settingsfile import ini_bytes
from testcase import main
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill, wait_until
from weston import start_weston

# The stand-in portal. Prints "ready" once it owns the name, then a JSON line for each call
# ({"method": ..., "arguments": ...}); reads "activate ID" lines and sends Activated for the
# session that bound ID.
PORTAL = r"""
import json, os, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

XML = '''<node><interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>'''
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bound = {}      # id -> trigger description, kept from one session to the next
sessions = []   # session handles, latest last

def say(method, arguments):
    print(json.dumps({"method": method, "arguments": arguments}), flush=True)

def answer(sender, token, results):
    path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
    # Answered after the call has returned, as the portal does.
    GLib.idle_add(lambda: bus.emit_signal(sender, path, "org.freedesktop.portal.Request",
                                          "Response", GLib.Variant("(ua{sv})", (0, results)))
                  and False)
    return path

def listed():
    return GLib.Variant("a(sa{sv})", [(i, {"description": GLib.Variant("s", i),
                                            "trigger_description": GLib.Variant("s", t)})
                                       for i, t in sorted(bound.items())])

def call(connection, sender, path, iface, method, params, invocation):
    args = params.unpack()
    options = args[-1]
    token = options.get("handle_token", "t")
    if method == "CreateSession":
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                        options.get("session_handle_token", "s"))
        sessions.append(session)
        say(method, {})
        reply = answer(sender, token, {"session_handle": GLib.Variant("s", session)})
    elif method == "ListShortcuts":
        say(method, {"session": args[0]})
        reply = answer(sender, token, {"shortcuts": listed()})
    else:
        shortcuts = {i: o.get("preferred_trigger", "") for i, o in args[1]}
        say(method, {"session": args[0], "shortcuts": shortcuts})
        bound.update({i: t.replace("CTRL", "Ctrl").replace("ALT", "Alt")
                      for i, t in shortcuts.items()})
        reply = answer(sender, token, {"shortcuts": listed()})
    invocation.return_value(GLib.Variant("(o)", (reply,)))

def prop(connection, sender, path, iface, name):
    return GLib.Variant("u", 1)

pending = b""

def command(source, condition):
    # Unbuffered, so that no line waits in a buffer the watch knows nothing of.
    global pending
    data = os.read(sys.stdin.fileno(), 4096)
    if not data:
        loop.quit()
        return False
    pending += data
    *lines, pending = pending.split(b"\n")
    for line in lines:
        verb, _, shortcut = line.decode().strip().partition(" ")
        if verb == "activate" and sessions:
            bus.emit_signal(None, PATH, IFACE, "Activated",
                            GLib.Variant("(osta{sv})", (sessions[-1], shortcut, 0, {})))
            bus.flush_sync(None)
            say("Activated", {"shortcut": shortcut})
    return True

info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
bus.register_object(PATH, info, call, prop, None)
loop = GLib.MainLoop()
def owned(*_):
    print("ready", flush=True)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", 0, owned, None)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
loop.run()
"""


def start_portal(test, bus):
    """The stand-in portal on bus, as the bus's user, until the end of test."""
    proc = subprocess.Popen(as_user(bus.user, [SYSTEM_PYTHON, "-c", PORTAL]),
                            env=dict(bus.env, DBUS_SESSION_BUS_ADDRESS=bus.address),
                            bufsize=0, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    test.addCleanup(proc.stdout.close)
    test.addCleanup(proc.stdin.close)
    test.addCleanup(kill, proc)
    test.assertEqual(next_call(proc), "ready")
    return proc


def next_call(portal, timeout=STARTUP_TIMEOUT):
    """The stand-in portal's next line: "ready", or a call as a dict; None if none in time."""
    ready, _, _ = select.select([portal.stdout], [], [], timeout)
    line = portal.stdout.readline() if ready else b""
    if not line:
        return None
    line = line.decode().strip()
    return line if line == "ready" else json.loads(line)


class PortalCase(unittest.TestCase):
    def wait_until(self, predicate, message, timeout=DEFAULT_TIMEOUT):
        value = wait_until(predicate, timeout)
        if not value:
            self.fail("timed out waiting for " + message)
        return value

    def setUp(self):
        self.weston = start_weston(self)

    def start_bus(self, log_path=None, **env):
        bus = SessionBus(dict(self.weston.env, **env), log_path=log_path)
        self.addCleanup(bus.stop)
        return bus

    def start_slatewick(self, bus, settings):
        home = tempfile.mkdtemp(prefix="slatewick-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        config = os.path.join(home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "Quorrin.conf"), "wb") as f:
            f.write(ini_bytes(settings))
        env = dict(self.weston.env, HOME=home, XDG_CONFIG_HOME=config,
                   WAYLAND_DISPLAY=self.weston.socket, QT_QPA_PLATFORM="wayland",
                   **accessible_env(bus))
        log = open(os.path.join(home, "slatewick.log"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen([binary_path()], env=env, cwd=home, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(kill, proc)
        proc.log_path = log.name
        return proc


class StandInPortal(PortalCase):
    # Qt's words when a text is put on the clipboard where there is no seat to hold it.
    NO_SEAT = "Can't set clipboard contents with no wl_seats available"

    def start_portal(self, bus):
        return start_portal(self, bus)

    def next_call(self, portal, timeout=STARTUP_TIMEOUT):
        return next_call(portal, timeout)

    def calls_until(self, portal, method):
        """The portal's calls up to and including the first call of method."""
        calls = []
        while not calls or calls[-1]["method"] != method:
            call = self.next_call(portal)
            if call is None:
                self.fail("the portal saw no %s; it saw %s" % (method, calls))
            calls.append(call)
        return calls

    def test_bound_once_with_the_desktops_names(self):
        bus = self.start_bus()
        portal = self.start_portal(bus)
        proc = self.start_slatewick(bus, {"2": "gamma", "7": "omega"})
        calls = self.calls_until(portal, "BindShortcuts")
        self.assertEqual([c["method"] for c in calls],
                         ["CreateSession", "ListShortcuts", "BindShortcuts"])
        self.assertEqual(calls[-1]["arguments"]["shortcuts"],
                         {"copy-slot-%d" % n: "CTRL+ALT+%d" % n for n in range(1, 9)})

        reader = ScreenReader(bus, proc.pid)
        # The desktop's names for the keys become the slots' hints.
        reader.wait_for_names(self, ["Button 3: gamma"], "the main window", timeout=30)

        def hint():
            objects = reader.described_objects() or []
            return [d for role, name, d in objects if name == "Button 3: gamma" and d]

        self.assertEqual(self.wait_until(hint, "the hint of slot 3"), ["Shortcut: Ctrl+Alt+3"])

        # A key press at the desktop: the slot goes to the clipboard as a click would put it, and
        # an empty slot puts nothing there. weston, without a seat, refuses the text, and Qt says so.
        def refusals():
            with open(proc.log_path, "rb") as f:
                return f.read().decode(errors="replace").count(self.NO_SEAT)

        portal.stdin.write(b"activate copy-slot-2\n")
        portal.stdin.write(b"activate copy-slot-3\n")
        self.calls_until(portal, "Activated")
        self.wait_until(refusals, "the copy of slot 3")
        portal.stdin.write(b"activate copy-slot-8\n")
        self.wait_until(lambda: refusals() == 2, "the copy of slot 8")

        # The next start finds its shortcuts with the desktop and asks for nothing.
        kill(proc)
        self.start_slatewick(bus, {"2": "gamma"})
        calls = [c for c in self.calls_until(portal, "ListShortcuts") if c["method"] != "Activated"]
        self.assertEqual([c["method"] for c in calls], ["CreateSession", "ListShortcuts"])
        self.assertIsNone(self.next_call(portal, timeout=3))


class DebianPortal(PortalCase):
    """xdg-desktop-portal 1.16 with xdg-desktop-portal-kde 5.27, started by the bus on demand."""

    def test_kde_portal_takes_the_request(self):
        if not os.path.exists("/usr/libexec/xdg-desktop-portal") or not os.path.exists(
                "/usr/share/xdg-desktop-portal/portals/kde.portal"):
            self.fail("xdg-desktop-portal-kde is not installed: run scripts/deps.sh")
        log_path = os.path.join(self.weston.home, "bus.log")
        # The bus starts the portal and its KDE backend, which logs each call it gets.
        bus = self.start_bus(log_path, XDG_CURRENT_DESKTOP="KDE", QT_QPA_PLATFORM="offscreen",
                             QT_LOGGING_RULES="xdp-kde-*=true")
        self.start_slatewick(bus, {"0": "alpha"})

        def bound():
            with open(log_path, "rb") as f:
                text = f.read().decode(errors="replace")
            return "BindShortcuts called" in text and "copy-slot-8" in text and text

        text = wait_until(bound, 30)
        if not text:
            with open(log_path, "rb") as f:
                self.fail("the KDE portal got no BindShortcuts:\n" + f.read().decode()[-3000:])
        self.assertIn("CTRL+ALT+8", text)


if __name__ == "__main__":
    main()
