"""The base class of the end-to-end tests: the real slatewick binary under Xvfb, driven like a user
drives it. Python 3 standard library only. Every external command runs with a timeout.

The pieces, by role, each a module of this folder that the benchmarks use too:
- waiting: wait_until(predicate, timeout), kill(proc), DEFAULT_TIMEOUT, STARTUP_TIMEOUT.
- xserver: XServer, Xvfb on a free display with openbox on it if asked for; X clients on it.
- program: Slatewick, one run of the program with a home of its own; binary_path(),
  editor_title(slot), MAIN_TITLE.
- settingsfile: ini_bytes(values), parse_ini(data), SECTION.
- layout: Layout, where the controls of the windows are.
- atspi: SessionBus, a D-Bus session bus of its own; ScreenReader, the program over AT-SPI.
- testcase (this one): E2ETestCase and main().

Writing a test (tests/e2e/test_something.py):

    from layout import Layout
    from testcase import E2ETestCase, main

    class SlotCopy(E2ETestCase):
        window_manager = False          # True: openbox runs on this class's display

        def test_left_click_copies(self):
            app = self.start_slatewick(settings={"0": "alpha"})   # fresh HOME per call
            self.own_clipboard(b"before")                         # another program owns it
            self.click(app.window, *Layout.slot(0))
            self.wait_until(lambda: self.read_clipboard() == b"alpha", message="copied")

    if __name__ == "__main__":
        main()

Register it in tests/e2e/CMakeLists.txt with one line: slatewick_add_e2e(e2e_something
test_something.py). ctest passes the binary in $SLATEWICK_BIN; by hand run
`python3 tests/e2e/test_something.py --slatewick build/app/slatewick [unittest args]`.

What there is:
- E2ETestCase: one Xvfb (1280x1024x24, -dpi 96, free display via -displayfd) per test class,
  openbox on it when the class sets window_manager = True. Everything a test starts is cleaned up
  after the test (processes killed, temp dirs removed), also when it fails.
- self.start_slatewick(settings=None, wait=True, prepare=None): a Slatewick run with a fresh HOME,
  XDG_CONFIG_HOME and XDG_RUNTIME_DIR (0700); one run at a time, so a second call (say, in the
  next subTest) stops the first. settings is a dict of FastDialName key -> text, or the raw bytes
  of the settings file, written before the start. A sanitizer report in the program's output fails
  the test when the run is stopped. Returns a Slatewick object:
  .window (main window id), .proc, .settings_path, .settings_bytes() (None if no file),
  .settings() (parsed), .slot_values() ({key: text} of [FastDialName]), .editor(slot) (waits
  for the editor's window), .wait_window(title), .visible_windows(), .alive(),
  .wait_exit(timeout) -> exit code, .start() again after it ended (same home), .log().
- Input: self.click(window, x, y, button=1) at a point of the window's client area,
  self.right_click(...), self.key(*keys) (xdotool key names, to the focused window),
  self.type_text(text) (ASCII: xdotool drops other characters now and then),
  self.paste_text(text) (any text, via the clipboard and ctrl+v),
  self.focus(window) (X input focus, waits until it is there; without a window manager nobody
  else moves the focus), self.move_pointer(x, y) (on the screen), self.grab(window, rect) (raw
  RGB pixels of a part of the client area), self.slot_face(window, slot) (what a slot button
  shows, to tell an empty one from a filled one).
- Windows: self.find_window(title, timeout) (exact title, visible; waits), self.window_gone(...),
  self.geometry(window) -> (x, y, width, height) of the client area on the screen,
  self.close_window(window) (a close request: wmctrl -c under openbox, WM_DELETE_WINDOW
  otherwise), self.screenshot(path, window=None).
- Clipboard as another program: self.read_clipboard(target=None) -> bytes, or None when nobody
  owns it or the owner does not answer; self.own_clipboard(data) -> the xclip process that holds
  it (it exits when someone else takes the clipboard, so `holder.poll() is None` says it still
  owns it); self.clipboard_change(old) waits for a text other than old and returns it.
  self.xserver.clipboard_owner() is the owning window's id.
- Ordering instead of sleeping: X events reach the program in order, so to show that an action
  did nothing, follow it with one whose effect can be seen and wait for that.
- self.wait_until(predicate, timeout=10, message=...): polls; fails the test on timeout.
- Layout: centres of the controls in client-area pixels (Layout.slot(i), Layout.ABOUT,
  Layout.EDITOR_OK, ...), sizes of the windows, and the slot order on the board
  (Layout.BOARD_ROWS).
- Settings files: ini_bytes(values) writes a file as QSettings does; parse_ini(data) reads one
  (both for the string values Slatewick stores).
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

from layout import Layout
from program import Slatewick, binary_path
from waiting import DEFAULT_TIMEOUT, wait_until
from xserver import XServer


class E2ETestCase(unittest.TestCase):
    """Base class: an X server per test class, the helpers above as methods."""

    window_manager = False
    xserver = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.xserver = XServer(window_manager=cls.window_manager)
        try:
            cls.xserver.start()
        except BaseException:
            cls.xserver.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.xserver:
            cls.xserver.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self._runs = []
        self.addCleanup(self._end_clients)

    def _end_clients(self):
        for proc in list(self.xserver._clients):
            self.xserver.kill_client(proc)

    # --- the program ---

    def start_slatewick(self, settings=None, wait=True, prepare=None):
        """Starts a run with a fresh home; one run at a time, so an earlier run of this test
        (say, in the previous subTest) is stopped first. prepare, if given, is called with the
        run just before it starts (to change its environment or arguments)."""
        for earlier in self._runs:
            self._stop_and_check(earlier)
        app = Slatewick(self.xserver, binary_path(), settings)
        if prepare:
            prepare(app)
        self._runs.append(app)
        self.addCleanup(self._stop_and_check, app)
        app.start(wait=wait)
        return app

    def _stop_and_check(self, app):
        """Stops a run; a sanitizer's report in its output fails the test."""
        log = app.stop()
        report = re.search(r"^.*(AddressSanitizer|LeakSanitizer|runtime error:).*$", log, re.M)
        if report:
            self.fail("slatewick reported: %s\n%s" % (report.group(0), log[-4000:]))

    # --- waiting ---

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, message="condition"):
        value = wait_until(predicate, timeout)
        if not value:
            self.fail("timed out after %ss waiting for: %s" % (timeout, message))
        return value

    # --- windows ---

    def find_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The one visible window titled exactly title; waits for it."""
        windows = self.wait_until(lambda: (lambda w: w if len(w) == 1 else None)(
            self.xserver.find_windows(title)), timeout, "a window titled %r" % title)
        return windows[0]

    def window_gone(self, title, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda: not self.xserver.find_windows(title), timeout,
                        "no window titled %r" % title)

    def windows(self, title):
        return self.xserver.find_windows(title)

    def geometry(self, window):
        return self.xserver.geometry(window)

    def close_window(self, window):
        """A close request, as the close box makes it."""
        if self.xserver.window_manager:
            self.xserver.run(["wmctrl", "-i", "-c", "0x%x" % window])
        else:
            self.xserver.send_delete_request(window)

    def focus(self, window, timeout=DEFAULT_TIMEOUT):
        """Gives window the keyboard focus and waits until it has it."""
        if self.xserver.focused_window() == window:
            return
        if self.xserver.window_manager:
            self.xserver.run(["xdotool", "windowactivate", str(window)], check=False)
        else:
            self.xserver.run(["xdotool", "windowfocus", str(window)], check=False)
        self.wait_until(lambda: self.xserver.focused_window() == window, timeout,
                        "focus on window %d" % window)

    def screenshot(self, path, window=None):
        self.xserver.run(["import", "-window", str(window) if window else "root", path],
                         timeout=30)
        return path

    def grab(self, window, rect):
        """Raw RGB bytes of rect (x, y, width, height) of the window's client area."""
        x, y, width, height = rect
        return self.xserver.run(["import", "-window", str(window), "-crop",
                                 "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                                 "-depth", "8", "rgb:-"], timeout=30).stdout

    def slot_face(self, window, slot):
        """Pixels of a slot button inside its borders (which the neighbours overlap): all empty
        slots show the same face, one with a text does not. Move the pointer away first."""
        x, y, width, height = Layout.slot_rect(slot)
        return self.grab(window, (x + 3, y + 3, width - 6, height - 6))

    # --- input ---

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) of the window's client area."""
        self.xserver.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                          "click", str(button)])

    def right_click(self, window, x, y):
        self.click(window, x, y, button=3)

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen, e.g. away from every window."""
        self.xserver.run(["xdotool", "mousemove", str(x), str(y)])

    def key(self, *keys):
        """Presses keys (xdotool names: Return, Escape, alt+F4, ctrl+a) to the focused window."""
        self.xserver.run(["xdotool", "key", "--clearmodifiers", "--delay", "30"] + list(keys))

    def type_text(self, text):
        """Types text into the focused window (ASCII is safest; see paste for the rest)."""
        self.xserver.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", "--", text],
                         timeout=DEFAULT_TIMEOUT + len(text) * 0.1)

    # --- clipboard, as another program ---

    def read_clipboard(self, target=None, timeout=3.0):
        """The clipboard's text as bytes, None when no program owns it, it has no text, or the
        owner does not answer within timeout (xclip -o waits for ever for an owner that ends
        before it answers)."""
        args = ["xclip", "-o", "-selection", "clipboard"]
        if target:
            args += ["-t", target]
        try:
            result = self.xserver.run(args, timeout=timeout, check=False)
        except AssertionError:
            return None
        return result.stdout if result.returncode == 0 else None

    def own_clipboard(self, data):
        """Puts data on the clipboard from another program and returns that program (xclip),
        which keeps running while it owns the clipboard and ends when another program takes it.
        An xclip that ends before it owns the clipboard fails the test with xclip's own words; one
        whose text another program has taken over as it stands (Wine's clipboard bridge does) has
        done its work."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                    stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        holder.stdin.write(data)
        holder.stdin.close()

        def owning():
            # xclip says so once it owns the selection. Read without moving the file's offset,
            # which xclip writes at too.
            return b"Waiting for selection requests" in os.pread(log.fileno(), 4096, 0)

        # Reading the text back would wait behind every other reader of a long text (the
        # program's own among them), which under load can take longer than any fixed wait.
        if wait_until(lambda: holder.poll() is not None or owning()):
            if holder.poll() is None and owning():
                return holder
            if self.read_clipboard() == data:
                return holder
        self.xserver.kill_client(holder)
        log.seek(0)
        self.fail("xclip could not take the clipboard (exit %s): %s" % (
            holder.returncode, log.read()[-600:].decode(errors="replace")))

    def clipboard_change(self, old, timeout=DEFAULT_TIMEOUT, message="a new clipboard text"):
        """Waits until the clipboard holds a text other than old; returns it."""
        found = []

        def changed():
            data = self.read_clipboard()
            if data is not None and data != old:
                found.append(data)
                return True
            return False

        self.wait_until(changed, timeout, message)
        return found[-1]

    def paste_text(self, text):
        """Puts text into the focused text box through the clipboard (ctrl+v): unlike typing, this
        carries any text, non-ASCII and emoji included. Leaves xclip owning the clipboard."""
        holder = self.own_clipboard(text.encode("utf-8"))
        self.key("ctrl+v")
        return holder


def main():
    """unittest.main() that takes --slatewick PATH (else $SLATEWICK_BIN) off the command line."""
    argv = list(sys.argv)
    if "--slatewick" in argv:
        i = argv.index("--slatewick")
        os.environ["SLATEWICK_BIN"] = os.path.abspath(argv[i + 1])
        del argv[i:i + 2]
    path = os.environ.get("SLATEWICK_BIN")
    if not path or not os.access(path, os.X_OK):
        sys.exit("slatewick binary not found: set SLATEWICK_BIN or pass --slatewick PATH")
    unittest.main(argv=argv)
