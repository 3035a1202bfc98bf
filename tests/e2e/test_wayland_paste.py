"""slatewick --paste N on Wayland, into a Qt line edit that is a Wayland client itself
(slatewick-lineedit, which tells what it holds): on sway through the virtual-keyboard protocol, on
KWin through its fake-input protocol (offered here to every client, as the session's KWin checks no
desktop entry). GNOME's offers neither: the text is copied, and the command fails.
"""

import unittest

import wayland_session
from program import helper
from test_wayland import SeatTest
from testcase import main
from waiting import DEFAULT_TIMEOUT, wait_until

TEXTS = {"0": "café déjà vu", "1": "🙂 thumbs 👍🏽 up", "2": " a leading space"}


class PasteSession(unittest.TestCase):
    """A session of the compositor session_class with Slatewick on it, as the Wayland tests
    start them (their own tests are not run again here)."""

    session_class = None
    setUp = SeatTest.setUp
    start = SeatTest.start


class PasteInto(PasteSession):
    """The pastes of each compositor that has a way."""

    def holds(self):
        texts = [line.split(" ", 1)[1] for line in self.session.log("lineedit.log").splitlines()
                 if line.startswith("text ")]
        return bytes.fromhex(texts[-1]).decode() if texts else ""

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
    could not paste, and fails. (Through XWayland, where Qt goes by default there, XTest reaches
    the X programs; the copy itself on Wayland waits for the focus there.)"""

    session_class = wayland_session.Mutter

    def test_paste_fails_and_says_so(self):
        self.session.slatewick_env = lambda: {"QT_QPA_PLATFORM": "wayland"}
        self.start({"0": "alpha"})
        self.assertEqual(self.session.slatewick_command("--paste", "1"),
                         (1, "Slatewick: button 1 is on the clipboard but was not pasted: this "
                             "desktop offers Slatewick no way to paste into another program\n"))


del PasteSession, PasteInto

if __name__ == "__main__":
    main()
