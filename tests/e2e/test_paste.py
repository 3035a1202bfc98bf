"""Ctrl+Alt+Shift+1 .. 8: the slot's text on the clipboard and pressed into the program that has
the keyboard, read back exactly from that program: xterm, a VTE terminal (sakura), a GTK 3 entry, a
Qt 6 and a Qt 5 line edit and a Tk entry (pastetargets.py and slatewick-lineedit tell what they
hold), on openbox and on fluxbox.

A program to paste into writes "text HEX" lines to a file of the test's; the last one is what it
holds. Debian's own interpreter runs the Python ones, as python3-gi installs there.
"""

import os
import select
import shlex
import shutil
import subprocess
import tempfile
import unittest

import desktops
from test_shortcuts import ShortcutCase
from atspi import SYSTEM_PYTHON
from layout import Layout
from program import editor_title, helper
from testcase import E2ETestCase
from waiting import DEFAULT_TIMEOUT
from xserver import XServer

HERE = os.path.dirname(os.path.abspath(__file__))

# The terminals pasted into, by kind: xterm, and a VTE one (sakura) whose paste key of its own is
# Ctrl+Shift+V.
TERMINALS = {"xterm": "xterm", "vte": "sakura"}

# The texts of the slots, by slot index: accents, an emoji (outside the BMP, with a modifier), a
# leading space, and a text of 4 KiB of UTF-8 of every width.
TEXTS = {
    "0": "café déjà vu, Ærøskøbing",
    "1": "🙂 thumbs 👍🏽 up",
    "2": " a leading space",
    "4": "x",
}
_piece = "Zürich Ωμέγα 東京 🚀 "
TEXTS["3"] = (_piece * (4096 // len(_piece.encode())))
TEXTS["3"] += "x" * (4096 - len(TEXTS["3"].encode()))
assert len(TEXTS["3"].encode()) == 4096


def read_line(case, proc, timeout=DEFAULT_TIMEOUT):
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    if not ready:
        case.fail("slatewick-grabowner said nothing within %ss" % timeout)
    return proc.stdout.readline().decode().strip()


class Target:
    """Another program to paste into, in a window titled title."""

    def __init__(self, case, kind):
        self.case = case
        self.kind = kind
        self.title = "paste target " + kind
        folder = tempfile.mkdtemp(prefix="slatewick-target-")
        case.addCleanup(shutil.rmtree, folder, True)
        self.path = os.path.join(folder, "holds")
        script = os.path.join(HERE, "pastetargets.py")
        if kind in TERMINALS:
            if shutil.which(TERMINALS[kind]) is None:
                case.fail("%s is not installed: run scripts/deps.sh as root" % TERMINALS[kind])
            reader = [SYSTEM_PYTHON, script, "tty", self.path]
            if kind == "xterm":
                args = ["xterm", "-u8", "-T", self.title, "-e"] + reader
            else:
                # sakura has no option for its title, and keeps its settings in the home: one of
                # its own, so that none of the user's come in and none are written there. It
                # splits its command as a shell would.
                home = os.path.join(folder, "home")
                os.mkdir(home)
                args = ["env", "HOME=" + home, "XDG_CONFIG_HOME=" + os.path.join(home, ".config"),
                        "sakura", "-x", shlex.join(reader + [self.title])]
            out = subprocess.DEVNULL
        elif kind == "qt":
            args = [helper("slatewick-lineedit"), self.title]
            out = open(self.path, "w")
        elif kind == "qt5" and subprocess.run([SYSTEM_PYTHON, "-c", "import PyQt5.QtWidgets"],
                                              stderr=subprocess.DEVNULL).returncode != 0:
            case.fail("PyQt5 is not installed: run scripts/deps.sh as root")
        else:
            args = [SYSTEM_PYTHON, script, kind, self.title]
            out = open(self.path, "w")
        try:
            self.proc = case.xserver.spawn(args, stdout=out, stderr=subprocess.DEVNULL)
        finally:
            if out is not subprocess.DEVNULL:
                out.close()
        self.window = case.find_window(self.title)
        if kind in TERMINALS:
            # The tty is raw once the reader says so: keys before that would be cooked.
            case.wait_until(lambda: self._lines()[:1] == ["ready"], message="the tty reader")
        self.focus()

    def focus(self):
        """Gives the program the keyboard. GTK hands it on to a window inside its own, so the
        top-level window that holds the focus is compared."""
        self.case.xserver.run(["xdotool", "windowactivate", str(self.window)], check=False)
        self.case.wait_until(lambda: self.has_focus(), message="focus on " + self.title)

    def has_focus(self):
        result = self.case.xserver.run(["xdotool", "getwindowfocus"], check=False)
        return result.stdout.split()[:1] == [str(self.window).encode()]

    def _lines(self):
        try:
            with open(self.path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def holds(self):
        """The text the program holds now."""
        texts = [line.split(" ", 1)[1] if " " in line else "" for line in self._lines()
                 if line.startswith("text")]
        return bytes.fromhex(texts[-1]).decode() if texts else ""

    def wait_for(self, expected, message):
        self.case.wait_until(lambda: self.holds() == expected, message=message)
        self.case.assertEqual(self.holds(), expected)


class Paste(desktops.DesktopTestCase):
    def start_board(self):
        return self.start_slatewick(settings=dict(TEXTS))

    def test_into_each_program_exactly(self):
        app = self.start_board()
        for kind in ("xterm", "vte", "gtk", "qt", "qt5", "tk"):
            with self.subTest(target=kind):
                target = Target(self, kind)
                held = ""
                for key, text in sorted(TEXTS.items()):
                    self.key("ctrl+alt+shift+%d" % (int(key) + 1))
                    held += text
                    target.wait_for(held, "slot %s pasted into %s" % (key, kind))
                    self.assertEqual(self.read_clipboard().decode(), text, "as a click copies")
                self.assertTrue(target.has_focus())
                self.xserver.kill_client(target.proc)
        self.assertTrue(app.alive())

    def test_waits_until_the_keys_are_released(self):
        self.start_board()
        target = Target(self, "qt")
        self.press_handled(["keydown", "ctrl+alt+shift+3"])
        # While the keys are down the press is taken, but nothing is typed.
        self.assertEqual(self.read_clipboard().decode(), TEXTS["2"])
        self.assertEqual(target.holds(), "")
        self.xserver.run(["xdotool", "keyup", "3", "shift", "alt", "ctrl"])
        target.wait_for(TEXTS["2"], "the paste after the keys were let go")
        # No modifier is left down: a key typed now arrives as itself.
        self.key("q")
        target.wait_for(TEXTS["2"] + "q", "a plain q after the paste")

    def test_refused_as_a_copy_is_and_never_into_slatewick(self):
        app = self.start_slatewick(settings={"0": "alpha", "2": "gamma"})
        target = Target(self, "gtk")
        # An empty slot: nothing; the next paste shows that nothing came before it.
        self.key("ctrl+alt+shift+2")
        self.key("ctrl+alt+shift+1")
        target.wait_for("alpha", "slot 1 alone")

        # Slatewick's own window has the keyboard: the copy is made, no key is sent to it.
        self.focus(app.window)
        holder = self.own_clipboard(b"before")
        self.key("ctrl+alt+shift+3")
        self.assertEqual(self.clipboard_change(b"before"), b"gamma")
        self.assertIsNotNone(holder.poll())

        # The editor open: refused, clipboard and target untouched.
        self.click(app.window, *Layout.slot(1))
        editor = app.editor(1)
        target.focus()
        self.press_handled(["key", "ctrl+alt+shift+3"])
        self.assertEqual(self.read_clipboard(), b"gamma")
        self.click(editor, *Layout.EDITOR_CANCEL)
        self.window_gone(editor_title(1))
        target.focus()
        self.key("ctrl+alt+shift+1")
        target.wait_for("alphaalpha", "slot 1 once the editor closed")
        self.assertTrue(app.alive())

    def test_held_combination_is_left_alone_and_reported_once(self):
        owner = self.xserver.spawn([helper("slatewick-grabowner"), str(self.keycode("5")), "shift"],
                                   bufsize=0, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(owner.stdout.close)
        self.assertEqual(read_line(self, owner), "grabbed")
        app = self.start_board()

        def reports():
            return [line for line in app.log().splitlines() if "Ctrl+Alt+Shift+5" in line]

        self.wait_until(reports, message="the report of Ctrl+Alt+Shift+5")
        self.assertEqual(len(reports()), 1, app.log())
        self.assertIn("button 5 has no paste shortcut", reports()[0])
        # The paste goes to the program that held it first; the copy of slot 5 is Slatewick's.
        target = Target(self, "qt")
        self.key("ctrl+alt+shift+5")
        self.assertEqual(read_line(self, owner), "pressed")
        self.own_clipboard(b"before")
        self.key("ctrl+alt+5")
        self.assertEqual(self.clipboard_change(b"before"), b"x")
        self.key("ctrl+alt+shift+1")
        target.wait_for(TEXTS["0"], "slot 1, the first text the line edit got")

    def keycode(self, name):
        return ShortcutCase.keycode(self, name)

    def press_handled(self, xdotool):
        """Runs xdotool with these arguments, a shortcut's press, and waits until Slatewick has
        taken it: at each press it marks a window of its own. Two answers of its event loop after
        that (clipboard reads) show that it is done with the press."""
        windows = self.xserver.run(["xdotool", "search", "--name", "^Slatewick shortcut notices$"],
                                   check=False).stdout.split()
        self.assertEqual(len(windows), 1, "the window of the shortcuts' notices")
        marker = ["xprop", "-id", windows[0].decode(), "_SLATEWICK_SHORTCUT"]
        self.xserver.run(marker[:3] + ["-remove"] + marker[3:])

        def marked():
            result = self.xserver.run(marker, check=False)
            return result.returncode == 0 and b"not found" not in result.stdout

        self.xserver.run(["xdotool"] + xdotool)
        self.wait_until(marked, message="Slatewick taking the press")
        for _ in range(2):
            self.read_clipboard()


desktops.cases(Paste, ("openbox", "fluxbox"), globals())
del Paste


def command(case, app, *args):
    """Runs the program again to its end, in the session of the run app: (exit code, stderr)."""
    try:
        result = subprocess.run([app.binary] + list(args), env=app.env, cwd=app.home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired as error:
        raise AssertionError("slatewick %s did not end" % " ".join(args)) from error
    return result.returncode, result.stderr.decode(errors="replace")


class PasteCommand(desktops.DesktopTestCase):
    """slatewick --paste N, handed to the running Slatewick as --copy is."""
    desktop = "openbox"

    def test_pastes_through_the_running_one(self):
        app = self.start_slatewick(settings={"0": "alpha", "2": "gamma"})
        target = Target(self, "qt")
        self.assertEqual(command(self, app, "--paste", "3"), (0, ""))
        target.wait_for("gamma", "the paste of --paste 3")
        self.assertEqual(self.read_clipboard(), b"gamma")

        code, err = command(self, app, "--paste", "2")
        self.assertEqual((code, err), (1, "Slatewick: button 2 is empty\n"))
        code, err = command(self, app, "--paste", "9")
        self.assertEqual(code, 1)
        self.assertIn("--paste takes a button number from 1 to 8, not \"9\"", err)

        # Slatewick's own window has the keyboard: copied, not pasted, and said so.
        self.focus(app.window)
        code, err = command(self, app, "--paste", "1")
        self.assertEqual((code, err), (1, "Slatewick: button 1 is on the clipboard but was not "
                                          "pasted: Slatewick's own window has the keyboard\n"))
        self.assertEqual(self.read_clipboard(), b"alpha")
        target.focus()
        self.key("q")
        target.wait_for("gammaq", "the line edit as it was, and a key typed after")


class NoWayToPaste(E2ETestCase):
    """An X server without XTest: --paste copies, says that it could not paste, and fails."""

    @classmethod
    def setUpClass(cls):
        unittest.TestCase.setUpClass()
        cls.xserver = XServer(window_manager=True, arguments=("-extension", "XTEST"))
        try:
            cls.xserver.start()
        except BaseException:
            cls.xserver.stop()
            raise

    def test_paste_copies_and_fails(self):
        app = self.start_slatewick(settings={"0": "alpha"})
        holder = self.own_clipboard(b"before")
        code, err = command(self, app, "--paste", "1")
        self.assertEqual((code, err), (1, "Slatewick: button 1 is on the clipboard but was not "
                                          "pasted: this desktop offers Slatewick no way to paste "
                                          "into another program\n"))
        self.assertEqual(self.clipboard_change(b"before"), b"alpha")
        self.assertIsNotNone(holder.poll())
        self.assertTrue(app.alive())

if __name__ == "__main__":
    from testcase import main
    main()
