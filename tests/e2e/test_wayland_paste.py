"""slatewick --paste N on Wayland, into a Qt line edit that is a Wayland client itself
(slatewick-lineedit, which tells what it holds): on sway through the virtual-keyboard protocol, on
KWin through its fake-input protocol (offered here to every client, as the session's KWin checks no
desktop entry). GNOME's offers neither: there Slatewick runs through XWayland, pastes into the X
programs as on X11, once the keys are up, and for a Wayland program copies the text and fails.
"""

import subprocess
import unittest

import atspi
import wayland_session
from program import helper
from test_wayland import SeatTest
from testcase import main
from waiting import DEFAULT_TIMEOUT, kill, wait_until

TEXTS = {"0": "café déjà vu", "1": "🙂 thumbs 👍🏽 up", "2": " a leading space"}
UNSUPPORTED = ("Slatewick: button 1 is on the clipboard but was not pasted: this desktop offers "
               "Slatewick no way to paste into another program\n")
# Holds the evdev keys of argv down on a keyboard of its own, as a user holds a shortcut's keys,
# through a remote-desktop session of mutter; says "held", and lets go of them when stdin closes.
HOLD = r"""
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
name, interface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop.Session"
path = bus.call_sync(name, "/org/gnome/Mutter/RemoteDesktop", name, "CreateSession", None,
                     GLib.VariantType("(o)"), 0, 5000, None).unpack()[0]
bus.call_sync(name, path, interface, "Start", None, None, 0, 5000, None)
def key(code, pressed):
    bus.call_sync(name, path, interface, "NotifyKeyboardKeycode",
                  GLib.Variant("(ub)", (code, pressed)), None, 0, 5000, None)
codes = [int(code) for code in sys.argv[1:]]
for code in codes:
    key(code, True)
print("held", flush=True)
sys.stdin.read()
for code in reversed(codes):
    key(code, False)
"""


class PasteSession(unittest.TestCase):
    """A session of the compositor session_class with Slatewick on it, as the Wayland tests
    start them (their own tests are not run again here)."""

    session_class = None
    setUp = SeatTest.setUp
    start = SeatTest.start

    def holds(self):
        texts = [line.split(" ", 1)[1] for line in self.session.log("lineedit.log").splitlines()
                 if line.startswith("text ")]
        return bytes.fromhex(texts[-1]).decode() if texts else ""


class PasteInto(PasteSession):
    """The pastes of each compositor that has a way."""

    def test_paste_into_the_focused_program(self):
        self.start(TEXTS)
        # Before the line edit starts, so that it has the seat's keyboard from the start.
        self.session.plug_keyboard()
        self.session.popen([helper("slatewick-lineedit"), "another program"], "lineedit.log",
                           env={"QT_QPA_PLATFORM": "wayland"})

        def focused():
            try:
                self.session.activate("another program")
            except AssertionError:  # not there yet
                return False
            return self.session.focused() == "another program"

        self.assertTrue(wait_until(focused, DEFAULT_TIMEOUT), self.session.describe())
        held = ""
        for key in ("0", "1", "2", "0"):
            self.assertEqual(self.session.slatewick_command("--paste", str(int(key) + 1)),
                             (0, ""))
            held += TEXTS[key]
            self.assertTrue(wait_until(lambda: self.holds() == held, DEFAULT_TIMEOUT),
                            "%r, not %r\n%s" % (self.holds(), held, self.session.describe()))
            self.assertEqual(self.session.paste(), TEXTS[key])
        self.assertEqual(self.session.focused(), "another program")


class SwayPaste(PasteInto):
    session_class = wayland_session.Sway


class KWinPaste(PasteInto):
    session_class = wayland_session.KWin


class MutterNoPaste(PasteSession):
    """GNOME's compositor offers a Wayland client neither protocol: the command says that it
    could not paste, and fails. (The copy itself on Wayland waits for the focus there.)"""

    session_class = wayland_session.Mutter

    def test_paste_fails_and_says_so(self):
        self.session.slatewick_env = lambda: {"QT_QPA_PLATFORM": "wayland"}
        self.start({"0": "alpha"})
        self.assertEqual(self.session.slatewick_command("--paste", "1"), (1, UNSUPPORTED))


class MutterPaste(PasteSession):
    """Slatewick as it starts on GNOME, through XWayland: XTest reaches the X programs, and
    XWayland sees the keys held while an X window has the keyboard; a Wayland program with it is
    out of reach."""

    session_class = wayland_session.Mutter

    def target(self, platform):
        return self.session.popen([helper("slatewick-lineedit"), "another program"],
                                  "lineedit.log", env=dict(atspi.accessible_env(self.session.bus),
                                                           QT_QPA_PLATFORM=platform))

    def hold(self, *keys):
        """Holds keys down until the returned process's stdin is closed."""
        proc = subprocess.Popen([atspi.SYSTEM_PYTHON, "-c", HOLD] + [str(key) for key in keys],
                                env=self.session.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=self.session.log_file("hold.log"),
                                start_new_session=True)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(kill, proc)
        if proc.stdout.readline().strip() != b"held":
            self.fail("the keys were not held: %s" % self.session.log("hold.log"))
        return proc

    def test_paste_into_an_x11_program_once_the_keys_are_up(self):
        self.start(TEXTS)
        self.target("xcb")

        def focused():
            try:
                self.session.activate("another program")
            except AssertionError:  # not mapped yet
                return False
            return True

        self.assertTrue(wait_until(focused, DEFAULT_TIMEOUT), self.session.describe())
        codes = wayland_session.KEY_CODES
        held = ""
        for key in ("0", "1", "2"):
            # The shortcut's keys are down as a desktop's shortcut runs the command: sent then,
            # Shift+Insert would arrive as Ctrl+Alt+Shift+Insert and paste nothing.
            keys = self.hold(codes["ctrl"], codes["alt"], codes["shift"])
            self.assertEqual(self.session.slatewick_command("--paste", str(int(key) + 1)),
                             (0, ""))
            keys.stdin.close()
            held += TEXTS[key]
            self.assertTrue(wait_until(lambda: self.holds() == held, DEFAULT_TIMEOUT),
                            "%r, not %r\n%s" % (self.holds(), held, self.session.describe()))
            self.assertEqual(self.session.paste(), TEXTS[key])

    def test_a_wayland_program_is_out_of_reach(self):
        self.start({"0": "alpha"})
        # mutter gives a new window the keyboard.
        reader = self.session.reader(self.target("wayland"))

        def focused():
            # The line edit is a window of its own: its object, not a frame, is the active one.
            return any(o["name"] == "another program" and o["active"]
                       for o in reader._tree() or [])

        self.assertTrue(wait_until(focused, DEFAULT_TIMEOUT), self.session.describe())
        self.assertEqual(self.session.slatewick_command("--paste", "1"), (1, UNSUPPORTED))
        self.assertEqual(self.session.paste(), "alpha")
        self.assertEqual(self.holds(), "")


del PasteSession, PasteInto

if __name__ == "__main__":
    main()
