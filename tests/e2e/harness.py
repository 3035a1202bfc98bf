"""End-to-end harness: the real slatewick binary under Xvfb, driven like a user drives it.

Python 3 standard library only. Every external command runs with a timeout.

Writing a test (tests/e2e/test_something.py):

    import harness
    from harness import Layout

    class SlotCopy(harness.E2ETestCase):
        window_manager = False          # True: openbox runs on this class's display

        def test_left_click_copies(self):
            app = self.start_slatewick(settings={"0": "alpha"})   # fresh HOME per call
            self.own_clipboard(b"before")                         # another program owns it
            self.click(app.window, *Layout.slot(0))
            self.wait_until(lambda: self.read_clipboard() == b"alpha", message="copied")

    if __name__ == "__main__":
        harness.main()

Register it in tests/e2e/CMakeLists.txt with one line: slatewick_add_e2e(e2e_something
test_something.py). ctest passes the binary in $SLATEWICK_BIN; by hand run
`python3 tests/e2e/test_something.py --slatewick build/app/slatewick [unittest args]`.

What there is:
- E2ETestCase: one Xvfb (1280x1024x24, -dpi 96, free display via -displayfd) per test class,
  openbox on it when the class sets window_manager = True. Everything a test starts is cleaned up
  after the test (processes killed, temp dirs removed), also when it fails.
- self.start_slatewick(settings=None, wait=True): a Slatewick run with a fresh HOME,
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
  Layout.EDITOR_OK, ...), and the slot order on the board (Layout.BOARD_ROWS).
- Settings files: ini_bytes(values) writes a file as QSettings does; parse_ini(data) reads one
  (both for the string values Slatewick stores).
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

DEFAULT_TIMEOUT = 10.0
STARTUP_TIMEOUT = 20.0
SCREEN = "1280x1024x24"
MAIN_TITLE = "Slatewick"
SECTION = "FastDialName"


def editor_title(slot):
    """The slot editor's caption for slot index 0 to 7."""
    return "Slatewick, button %d" % (slot + 1)


class Layout:
    """Where the controls are, in pixels of the client area at 96 dpi (15 twips a pixel)."""

    TWIPS_PER_PIXEL = 15
    BUTTON_SIZE = (1455 // 15, 255 // 15)  # 97 x 17
    # Slot index -> top-left corner in twips.
    SLOT_TWIPS = {
        0: (120, 3240), 1: (1560, 3240), 2: (3000, 3240),
        6: (120, 3480), 3: (1560, 3480), 4: (3000, 3480),
        5: (120, 3720), 7: (1560, 3720),
    }
    ABOUT_TWIPS = (3000, 3720)
    # Read row by row; None is the "?" button.
    BOARD_ROWS = ((0, 1, 2), (6, 3, 4), (5, 7, None))
    CLIENT_SIZE = (4500 // 15, 4140 // 15)  # 300 x 276
    EDITOR_CLIENT_SIZE = (3915 // 15, 1110 // 15)  # 261 x 74

    @staticmethod
    def _centre(left, top, width, height):
        return (left // 15 + width // 15 // 2, top // 15 + height // 15 // 2)

    @classmethod
    def slot(cls, index):
        """Centre of slot button `index` (0 to 7)."""
        left, top = cls.SLOT_TWIPS[index]
        return cls._centre(left, top, 1455, 255)

    @classmethod
    def slot_rect(cls, index):
        """(x, y, width, height) of slot button `index`."""
        left, top = cls.SLOT_TWIPS[index]
        return (left // 15, top // 15) + cls.BUTTON_SIZE


Layout.ABOUT = Layout._centre(3000, 3720, 1455, 255)
Layout.LABEL1 = Layout._centre(2400, 360, 1935, 255)
Layout.EDITOR_OK = Layout._centre(2640, 240, 1215, 375)
Layout.EDITOR_CANCEL = Layout._centre(2640, 720, 1215, 375)
Layout.EDITOR_TEXT = Layout._centre(480, 240, 1575, 375)


# --- settings files ----------------------------------------------------------------------------

def _escape_value(text):
    """A string value as QSettings writes it after the '=' (UTF-8, escapes, quotes)."""
    if text.startswith("@"):
        text = "@" + text
    out = []
    needs_quotes = False
    escape_next_if_hex = False
    for ch in text:
        code = ord(ch)
        if ch in ";,=":
            needs_quotes = True
        if escape_next_if_hex and ch in "0123456789abcdefABCDEF":
            out.append("\\x%x" % code)
            continue
        escape_next_if_hex = False
        simple = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r",
                  "\t": "\\t", "\v": "\\v", '"': '\\"', "\\": "\\\\"}
        if ch in simple:
            out.append(simple[ch])
        elif code == 0:
            out.append("\\0")
            escape_next_if_hex = True
        elif code <= 0x1F:
            out.append("\\x%x" % code)
            escape_next_if_hex = True
        else:
            out.append(ch)
    result = "".join(out)
    if needs_quotes or result.startswith(" ") or result.endswith(" "):
        result = '"' + result + '"'
    return result.encode("utf-8")


def ini_bytes(values, section=SECTION, extra=b""):
    """A settings file holding values (key -> text) in [section], followed by the bytes extra."""
    lines = [b"[" + section.encode() + b"]"]
    for key, text in values.items():
        lines.append(str(key).encode() + b"=" + _escape_value(text))
    return b"\n".join(lines) + b"\n" + extra


def _unescape_value(raw):
    """Inverse of _escape_value for one value as it stands after the '='."""
    text = raw.decode("utf-8").strip(" \t")
    out = []
    i = 0
    in_quotes = False
    escapes = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
               '"': '"', "\\": "\\", "'": "'", "?": "?"}
    while i < len(text):
        ch = text[i]
        if ch == '"':
            in_quotes = not in_quotes
            i += 1
        elif ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                match = re.match(r"[0-9a-fA-F]+", text[i + 2:])
                digits = match.group(0) if match else ""
                out.append(chr(int(digits, 16)) if digits else "")
                i += 2 + len(digits)
            elif nxt in "01234567":
                match = re.match(r"[0-7]+", text[i + 1:])
                out.append(chr(int(match.group(0), 8)))
                i += 1 + len(match.group(0))
            else:
                out.append(escapes.get(nxt, nxt))
                i += 2
        elif ch == ";" and not in_quotes:
            break
        else:
            out.append(ch)
            i += 1
    value = "".join(out)
    if value.startswith("@@"):
        value = value[1:]
    return value


def parse_ini(data):
    """{section: {key: text}} of a settings file's bytes ("General" for keys before any header)."""
    result = {}
    section = "General"
    for raw_line in data.split(b"\n"):
        line = raw_line.strip(b" \t\r")
        if not line or line.startswith(b";") or line.startswith(b"#"):
            continue
        if line.startswith(b"[") and line.endswith(b"]"):
            section = line[1:-1].decode("utf-8")
            result.setdefault(section, {})
            continue
        key, sep, value = line.partition(b"=")
        if not sep:
            continue
        result.setdefault(section, {})[key.strip().decode("utf-8")] = _unescape_value(value)
    return result


# --- processes --------------------------------------------------------------------------------

def _kill(proc, timeout=5.0):
    """Ends proc and its process group (it was started in a session of its own)."""
    if proc is None or proc.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            try:
                proc.send_signal(sig)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout)
            return
        except subprocess.TimeoutExpired:
            continue


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Polls predicate until it returns a true value, which is returned; None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class XServer:
    """One Xvfb on a free display, with openbox on it if asked for."""

    def __init__(self, window_manager=False, screen=SCREEN):
        self.window_manager = window_manager
        self.screen = screen
        self.display = None
        self._xvfb = None
        self._wm = None
        self._home = None
        self._clients = []

    def start(self):
        for tool in ("Xvfb", "xdotool", "xclip", "xwininfo", "import") + (
                ("openbox", "wmctrl") if self.window_manager else ()):
            if shutil.which(tool) is None:
                raise RuntimeError("%s is not installed: run scripts/deps.sh as root" % tool)
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-dpi", "96",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write_fd)
            write_fd = -1
            number = b""
            deadline = time.monotonic() + STARTUP_TIMEOUT
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready, _, _ = select.select([read_fd], [], [], max(remaining, 0))
                if not ready:
                    raise RuntimeError("Xvfb did not report its display")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
        finally:
            if write_fd >= 0:
                os.close(write_fd)
            os.close(read_fd)
        self.display = ":" + number.decode().strip()
        if self.window_manager:
            self._home = tempfile.mkdtemp(prefix="slatewick-wm-")
            env = self.env(home=self._home)
            self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
            ok = wait_until(lambda: self._wm.poll() is None and self.run(
                ["wmctrl", "-m"], check=False).returncode == 0, STARTUP_TIMEOUT)
            if not ok:
                raise RuntimeError("openbox did not come up")
        return self

    def stop(self):
        for proc in self._clients:
            _kill(proc)
        self._clients.clear()
        _kill(self._wm)
        _kill(self._xvfb)
        if self._home:
            shutil.rmtree(self._home, ignore_errors=True)
        self._wm = self._xvfb = self._home = None

    def env(self, home=None, **extra):
        """An environment for X clients on this display; home gives HOME and the XDG dirs."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                            "SESSION_MANAGER", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
                            "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                            "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                            "QT_FONT_DPI")}
        env["DISPLAY"] = self.display
        env.setdefault("LANG", "C.UTF-8")
        env["LC_ALL"] = "C.UTF-8"
        if home:
            env["HOME"] = home
            env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
            env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
            env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
            env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
        env.update(extra)
        return env

    def run(self, args, timeout=DEFAULT_TIMEOUT, input=None, check=True):
        """Runs an X client to its end on this display; raises on timeout (and on failure if
        check). Returns the CompletedProcess with stdout as bytes."""
        try:
            result = subprocess.run(args, env=self.env(), input=input, timeout=timeout,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("timed out after %ss: %s" % (timeout, " ".join(args))) from error
        if check and result.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (
                " ".join(args), result.returncode, result.stderr.decode(errors="replace")))
        return result

    def spawn(self, args, **kwargs):
        """Starts a long-running X client, ended by stop() or kill_client()."""
        proc = subprocess.Popen(args, env=self.env(), start_new_session=True, **kwargs)
        self._clients.append(proc)
        return proc

    def kill_client(self, proc):
        _kill(proc)
        if proc in self._clients:
            self._clients.remove(proc)

    # --- windows ---

    def search(self, *criteria):
        """Ids of the visible windows that xdotool search finds with criteria. xdotool gives up
        with an X error when a window goes away while it looks; it is asked again then."""
        for _ in range(5):
            result = self.run(["xdotool", "search", "--onlyvisible"] + list(criteria),
                              check=False)
            if b"X Error" not in result.stderr:
                break
        return sorted(int(w) for w in result.stdout.split())

    def find_windows(self, title):
        """Ids of the visible windows titled exactly title."""
        return self.search("--name", "^" + re.escape(title) + "$")

    def geometry(self, window):
        """(x, y, width, height) of the window's client area, x and y on the screen."""
        out = self.run(["xwininfo", "-id", str(window)]).stdout.decode()
        values = {}
        for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            match = re.search(r"^\s*" + name + r":\s*(-?\d+)", out, re.M)
            values[name] = int(match.group(1))
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def focused_window(self):
        result = self.run(["xdotool", "getwindowfocus", "-f"], check=False)
        try:
            return int(result.stdout.split()[0])
        except (IndexError, ValueError):
            return None

    def _xlib(self):
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_long, ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        return xlib

    def clipboard_owner(self):
        """The window that owns the CLIPBOARD selection, 0 if none."""
        xlib = self._xlib()
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise AssertionError("cannot open display " + self.display)
        try:
            return xlib.XGetSelectionOwner(dpy, xlib.XInternAtom(dpy, b"CLIPBOARD", 0))
        finally:
            xlib.XCloseDisplay(dpy)

    def send_delete_request(self, window):
        """Sends WM_DELETE_WINDOW to window, as a window manager does for its close box."""
        xlib = self._xlib()

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 24)]

        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise AssertionError("cannot open display " + self.display)
        try:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event.data[1] = 0  # CurrentTime
            xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            xlib.XFlush(dpy)
        finally:
            xlib.XCloseDisplay(dpy)


class Slatewick:
    """One run of the program with a home of its own."""

    def __init__(self, xserver, binary, settings=None):
        self.xserver = xserver
        self.binary = binary
        self.home = tempfile.mkdtemp(prefix="slatewick-home-")
        self.env = xserver.env(home=self.home, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="0",
                               NO_AT_BRIDGE="1")
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            os.makedirs(self.env[name], exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.settings_path = os.path.join(self.env["XDG_CONFIG_HOME"], "Quorrin.conf")
        if settings is not None:
            self.write_settings(settings)
        self.proc = None
        self.window = None
        self._log = open(os.path.join(self.home, "slatewick.log"), "wb")

    def write_settings(self, settings):
        """settings: dict key -> text (written as QSettings writes it) or raw bytes."""
        data = settings if isinstance(settings, bytes) else ini_bytes(settings)
        with open(self.settings_path, "wb") as f:
            f.write(data)

    def start(self, wait=True):
        """Starts the program; again after it ended, with the same home and settings."""
        self.proc = subprocess.Popen([self.binary], env=self.env, cwd=self.home,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        if wait:
            self.window = self.wait_window(MAIN_TITLE, STARTUP_TIMEOUT)
        return self

    def wait_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The id of the visible window titled exactly title, waiting for it and for its place on
        the screen to settle. Fails early if the program ends."""
        found = []

        def ready():
            if self.proc.poll() is not None:
                raise AssertionError("slatewick ended (exit %s) while waiting for %r\n%s" % (
                    self.proc.returncode, title, self.log()))
            windows = self.xserver.find_windows(title)
            if len(windows) != 1:
                return False
            geometry = self.xserver.geometry(windows[0])
            if found and found[-1] == (windows[0], geometry):
                return True
            found.append((windows[0], geometry))
            return False

        if not wait_until(ready, timeout):
            raise AssertionError("no single visible window %r within %ss (saw %s)" % (
                title, timeout, self.xserver.find_windows(title)))
        return found[-1][0]

    def visible_windows(self):
        """Ids of this run's visible top-level windows, whatever their titles."""
        return self.xserver.search("--pid", str(self.proc.pid))

    def editor(self, slot, timeout=DEFAULT_TIMEOUT):
        """The id of the slot editor for slot index slot, waiting for it."""
        return self.wait_window(editor_title(slot), timeout)

    def log(self):
        if self._log.closed:
            return ""
        self._log.flush()
        with open(self._log.name, "rb") as f:
            return f.read().decode(errors="replace")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit code; raises AssertionError if the program is still running after timeout."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("slatewick still running after %ss" % timeout) from error

    def settings_bytes(self):
        """The settings file as it is on disk, or None if there is none."""
        try:
            with open(self.settings_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def settings(self):
        """The parsed settings file ({} if there is none)."""
        data = self.settings_bytes()
        return parse_ini(data) if data is not None else {}

    def slot_values(self):
        """{key: text} of the FastDialName section on disk."""
        return self.settings().get(SECTION, {})

    def stop(self):
        """Ends the run and removes its home; returns what the program wrote to its output."""
        _kill(self.proc)
        output = self.log()
        if not self._log.closed:
            self._log.close()
        shutil.rmtree(self.home, ignore_errors=True)
        return output


def binary_path():
    path = os.environ.get("SLATEWICK_BIN")
    if not path:
        raise RuntimeError("set SLATEWICK_BIN or pass --slatewick PATH")
    return path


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

    def start_slatewick(self, settings=None, wait=True):
        """Starts a run with a fresh home; one run at a time, so an earlier run of this test
        (say, in the previous subTest) is stopped first."""
        for earlier in self._runs:
            self._stop_and_check(earlier)
        app = Slatewick(self.xserver, binary_path(), settings)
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
        An xclip that ends before it owns the clipboard fails the test with xclip's own words."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                    stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        holder.stdin.write(data)
        holder.stdin.close()
        if wait_until(lambda: holder.poll() is not None or self.read_clipboard() == data):
            if holder.poll() is None:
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
