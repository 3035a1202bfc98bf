"""Ctrl+Alt+1 .. Ctrl+Alt+8 from any program: the slot's text on the clipboard, as a click puts it.

xdotool presses the keys while another program's window (xmessage) has the focus; xclip reads
the clipboard as yet another program. slatewick-grabowner (built in owners/ beside this test, or in
$SLATEWICK_E2E_HELPERS) holds Ctrl+Alt+5 before Slatewick starts.
"""

import ctypes
import select
import subprocess

from layout import Layout
from program import editor_title, helper
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT, wait_until


class ShortcutCase(E2ETestCase):
    window_manager = True

    def other_window(self, title="another program"):
        """A window of another program, with the keyboard focus."""
        self.xserver.spawn(["xmessage", "-title", title, "-geometry", "+700+100", title],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = self.find_window(title)
        self.focus(window)
        return window

    def keycode(self, keysym_name):
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XStringToKeysym.restype = ctypes.c_ulong
        xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = xlib.XOpenDisplay(self.xserver.display.encode())
        try:
            return xlib.XKeysymToKeycode(dpy, xlib.XStringToKeysym(keysym_name.encode()))
        finally:
            xlib.XCloseDisplay(dpy)

    def marker_set(self):
        """Whether Slatewick has handled a press: at each one it marks a window of its own, which
        goes when the program ends."""
        windows = self.xserver.run(["xdotool", "search", "--name", "^Slatewick shortcut notices$"],
                                   check=False).stdout.split()
        self.assertEqual(len(windows), 1, "the window of the shortcuts' notices")
        result = self.xserver.run(["xprop", "-id", windows[0].decode(), "_SLATEWICK_SHORTCUT"],
                                  check=False)
        return b"not found" not in result.stdout and result.returncode == 0

    def atoms(self):
        """The names the X server knows."""
        return sorted(line.split("\t", 1)[1] for line in
                      self.xserver.run(["xlsatoms"]).stdout.decode().splitlines())


class Shortcuts(ShortcutCase):
    def test_copies_while_another_program_has_the_focus(self):
        app = self.start_slatewick(settings={"0": "alpha", "2": "gamma", "3": "delta",
                                             "7": "omega & more"})
        other = self.other_window()
        holder = self.own_clipboard(b"before")

        self.key("ctrl+alt+3")
        self.assertEqual(self.clipboard_change(b"before"), b"gamma")
        self.assertIsNotNone(holder.poll(), "xclip still owns the clipboard")
        self.assertEqual(self.xserver.focused_window(), other, "the focus stayed where it was")

        # With the lock keys on, the same combinations still count.
        for lock, keys, expected in (("Num_Lock", "ctrl+alt+8", b"omega & more"),
                                     ("Caps_Lock", "ctrl+alt+1", b"alpha")):
            with self.subTest(lock=lock):
                self.own_clipboard(b"between")
                self.key(lock)
                self.key(keys)
                self.assertEqual(self.clipboard_change(b"between"), expected)
                self.key(lock)

        # The text stays on the clipboard for other programs, read as often as they like.
        self.own_clipboard(b"again")
        self.key("ctrl+alt+4")
        self.assertEqual(self.clipboard_change(b"again"), b"delta")
        self.assertEqual(self.read_clipboard(), b"delta")
        self.assertTrue(app.alive())

    def test_a_later_run_asks_the_x_server_for_no_new_name(self):
        """The X server keeps every atom it is asked for as long as it runs: each run of the
        program asks for the same names."""
        app = self.start_slatewick(settings={"0": "alpha"})
        self.other_window()
        known = []
        for _ in range(2):
            holder = self.own_clipboard(b"before")
            self.key("ctrl+alt+1")
            self.assertEqual(self.clipboard_change(b"before"), b"alpha")
            self.assertIsNotNone(holder.poll(), "xclip still owns the clipboard")
            self.close_window(app.window)
            self.assertEqual(app.wait_exit(), 0)
            known.append(self.atoms())
            app.start()
        self.assertEqual(sorted(set(known[1]) - set(known[0])), [], "names new to the server")

    def test_nothing_copied_while_the_editor_is_open(self):
        app = self.start_slatewick(settings={"0": "alpha", "2": "gamma"})
        # Slatewick owns the clipboard, so that each read below goes through its event loop.
        self.focus(app.window)
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="alpha copied")
        self.click(app.window, *Layout.slot(1))
        editor = app.editor(1)

        self.assertFalse(self.marker_set())
        self.key("ctrl+alt+3")
        self.wait_until(self.marker_set, message="Slatewick handling the press")
        # Two answers from Slatewick's event loop after it took the press: the press is done with.
        for _ in range(2):
            self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertEqual(app.editor(1), editor)

        self.click(editor, *Layout.EDITOR_CANCEL)
        self.window_gone(editor_title(1))
        self.key("ctrl+alt+3")
        self.assertEqual(self.clipboard_change(b"alpha"), b"gamma")


class GrabConflict(ShortcutCase):
    def start_grabowner(self, keycode):
        owner = self.xserver.spawn([helper("slatewick-grabowner"), str(keycode)],
                                   bufsize=0, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(owner.stdout.close)
        self.assertEqual(self.read_line(owner), "grabbed")
        return owner

    def read_line(self, proc, timeout=DEFAULT_TIMEOUT):
        ready, _, _ = select.select([proc.stdout], [], [], timeout)
        if not ready:
            self.fail("slatewick-grabowner said nothing within %ss" % timeout)
        return proc.stdout.readline().decode().strip()

    def reports(self, app):
        return [line for line in app.log().splitlines() if "Ctrl+Alt+5" in line]

    def test_held_combination_is_left_alone_and_reported_once(self):
        owner = self.start_grabowner(self.keycode("5"))
        app = self.start_slatewick(settings={"3": "delta", "4": "epsilon"})
        self.other_window()
        self.wait_until(lambda: self.reports(app), message="the report of Ctrl+Alt+5")
        self.assertEqual(len(self.reports(app)), 1, app.log())
        self.assertIn("button 5", self.reports(app)[0])

        # The others work; Ctrl+Alt+5 still goes to the program that held it first.
        self.own_clipboard(b"before")
        self.key("ctrl+alt+4")
        self.assertEqual(self.clipboard_change(b"before"), b"delta")
        self.key("ctrl+alt+5")
        self.assertEqual(self.read_line(owner), "pressed")
        self.assertEqual(self.read_clipboard(), b"delta")

        # A change of the keyboard map has Slatewick grab again: the held one stays unreported.
        # xdotool maps a spare key for a keysym that the map lacks, and restores it afterwards.
        self.key("ccedilla")
        self.own_clipboard(b"after the map changed")

        def copied():
            # A press that meets Slatewick between giving its grabs back and taking them again is
            # lost, as with any program that grabs keys; the user presses again.
            self.key("ctrl+alt+4")
            return wait_until(lambda: self.read_clipboard() == b"delta", timeout=2)

        self.wait_until(copied, message="Ctrl+Alt+4 after the map changed")
        self.assertEqual(len(self.reports(app)), 1, app.log())
        self.assertTrue(owner.poll() is None and app.alive())


if __name__ == "__main__":
    main()
