"""The main window holds its size: it maps at the size it is drawn for, and whatever resizes it from
outside afterwards (another program, a window manager's request) finds it back at that size once
the change has been reported to it. Minimizing and restoring changes nothing and shows nothing.
Under openbox the window has a frame, and the size it holds is its client area with that frame
around it."""

import re
import subprocess
import sys
import threading

from layout import Layout
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT

BARRIER = "_SLATEWICK_TEST_BARRIER"


class StructureWatch:
    """The sizes of the ConfigureNotify events one window gets, as xev sees them. A barrier (a
    property set on the window, seen by xev) marks a point in the event stream."""

    _configure = re.compile(rb"^\s*event 0x[0-9a-f]+, window 0x[0-9a-f]+, \(-?\d+,-?\d+\), "
                            rb"width (\d+), height (\d+),")

    def __init__(self, test, window):
        self.test = test
        self.window = window
        self.sizes = []
        self.barriers = []
        self._lock = threading.Lock()
        self._proc = test.xserver.spawn(
            ["stdbuf", "-oL", "xev", "-id", str(window), "-event", "structure", "-event",
             "property"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        test.addCleanup(self._stop)
        self.barrier()  # xev is listening once it sees the first one

    def _stop(self):
        self.test.xserver.kill_client(self._proc)
        self._reader.join(DEFAULT_TIMEOUT)
        self._proc.stdout.close()

    def _read(self):
        for line in self._proc.stdout:
            match = self._configure.match(line)
            with self._lock:
                if match:
                    self.sizes.append((int(match.group(1)), int(match.group(2))))
                elif BARRIER.encode() in line:
                    self.barriers.append(len(self.sizes))

    def barrier(self):
        """Sets a property on the window until xev reports it, so that every ConfigureNotify
        sent before it is in self.sizes. Set again while unseen: xev may not be listening yet."""
        seen_before = self.seen_barriers()

        def seen():
            self.test.xserver.run(["xprop", "-id", str(self.window), "-f", BARRIER, "8s",
                                   "-set", BARRIER, "x"])
            return self.seen_barriers() > seen_before

        self.test.wait_until(seen, message="xev to report a barrier")

    def seen_barriers(self):
        with self._lock:
            return len(self.barriers)

    def seen(self):
        with self._lock:
            return list(self.sizes)


# A window manager of a few lines that holds every window at one size: it maps a window at that
# size and answers every configure request with it (ICCCM: a synthetic ConfigureNotify for a
# request it does not grant). It prints one line per request, and one per barrier (a property
# set on the root window).
HOLDING_WM = r"""
import ctypes, sys
width, height = int(sys.argv[1]), int(sys.argv[2])
x = ctypes.CDLL("libX11.so.6")
P, I, L, UL = ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_ulong
x.XOpenDisplay.restype = P
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = UL
x.XDefaultRootWindow.argtypes = [P]
x.XSelectInput.argtypes = [P, UL, L]
x.XNextEvent.argtypes = [P, P]
x.XMapWindow.argtypes = [P, UL]
x.XMoveResizeWindow.argtypes = [P, UL, I, I, ctypes.c_uint, ctypes.c_uint]
x.XSendEvent.argtypes = [P, UL, I, L, P]
x.XSync.argtypes = [P, I]
x.XGetAtomName.restype = P
x.XGetAtomName.argtypes = [P, UL]


class Any(ctypes.Structure):
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("parent", UL),
                ("window", UL)]


class Request(ctypes.Structure):
    _fields_ = Any._fields_ + [("x", I), ("y", I), ("width", I), ("height", I),
                               ("border_width", I), ("above", UL), ("detail", I),
                               ("value_mask", UL)]


class Property(ctypes.Structure):
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("window", UL),
                ("atom", UL), ("time", UL), ("state", I)]


class Configure(ctypes.Structure):
    _fields_ = [("type", I), ("serial", UL), ("send_event", I), ("display", P), ("event", UL),
                ("window", UL), ("x", I), ("y", I), ("width", I), ("height", I),
                ("border_width", I), ("above", UL), ("override_redirect", I)]


class Event(ctypes.Union):
    _fields_ = [("any", Any), ("request", Request), ("property", Property), ("pad", L * 24)]


display = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(display)
x.XSelectInput(display, root, (1 << 20) | (1 << 22))  # SubstructureRedirect, PropertyChange
x.XSync(display, 0)
print("ready", flush=True)
event = Event()
while True:
    x.XNextEvent(display, ctypes.byref(event))
    if event.any.type == 20:  # MapRequest
        x.XMoveResizeWindow(display, event.any.window, 100, 100, width, height)
        x.XMapWindow(display, event.any.window)
    elif event.any.type == 23:  # ConfigureRequest
        r = event.request
        print("request %d %d" % (r.width, r.height), flush=True)
        x.XMoveResizeWindow(display, r.window, 100, 100, width, height)
        answer = Configure(type=22, send_event=1, event=r.window, window=r.window, x=100, y=100,
                           width=width, height=height)
        x.XSendEvent(display, r.window, 0, 1 << 17, ctypes.byref(answer))
    elif event.any.type == 28 and event.property.window == root:  # PropertyNotify
        name = ctypes.string_at(x.XGetAtomName(display, event.property.atom))
        if name == b"BARRIER_ATOM":
            print("barrier", flush=True)
    x.XSync(display, 0)
""".replace("BARRIER_ATOM", BARRIER)


class HoldingWindowManager:
    def __init__(self, test, size):
        self.test = test
        self.lines = []
        self._lock = threading.Lock()
        self._proc = test.xserver.spawn([sys.executable, "-c", HOLDING_WM] + [str(v) for v in size],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        test.addCleanup(self._stop)
        test.wait_until(lambda: "ready" in self._lines(), message="the window manager to start")

    def _read(self):
        for line in self._proc.stdout:
            with self._lock:
                self.lines.append(line.decode().strip())

    def _stop(self):
        self.test.xserver.kill_client(self._proc)
        self._reader.join(DEFAULT_TIMEOUT)
        self._proc.stdout.close()

    def _lines(self):
        with self._lock:
            return list(self.lines)

    def requested_sizes(self):
        return [tuple(int(v) for v in line.split()[1:]) for line in self._lines()
                if line.startswith("request ")]

    def barrier(self):
        """Waits until the window manager has handled every request the server passed it so far."""
        seen_before = self._lines().count("barrier")
        self.test.xserver.run(["xprop", "-root", "-f", BARRIER, "8s", "-set", BARRIER, "x"])
        self.test.wait_until(lambda: self._lines().count("barrier") > seen_before,
                             message="the window manager to see the barrier")


# Reads a window's WM_NORMAL_HINTS ("get WINDOW" prints its values) or sets them ("set WINDOW
# VALUE..."), so that a test can give back the size hints it took away.
SIZE_HINTS = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
P, UL, L, I = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.c_int
x.XOpenDisplay.restype = P
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGetWindowProperty.argtypes = [P, UL, UL, L, L, I, UL, ctypes.POINTER(UL), ctypes.POINTER(I),
                                 ctypes.POINTER(UL), ctypes.POINTER(UL), ctypes.POINTER(P)]
x.XChangeProperty.argtypes = [P, UL, UL, UL, I, I, P, I]
x.XSync.argtypes = [P, I]
WM_NORMAL_HINTS, WM_SIZE_HINTS = 40, 41  # predefined atoms
display = x.XOpenDisplay(None)
window = int(sys.argv[2])
if sys.argv[1] == "get":
    kind, size, count, after, data = UL(), I(), UL(), UL(), P()
    x.XGetWindowProperty(display, window, WM_NORMAL_HINTS, 0, 64, 0, WM_SIZE_HINTS,
                         ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count),
                         ctypes.byref(after), ctypes.byref(data))
    if data.value and size.value == 32:
        print(" ".join(str(v) for v in ctypes.cast(data, ctypes.POINTER(L))[:count.value]))
else:
    values = (L * (len(sys.argv) - 3))(*[int(v) for v in sys.argv[3:]])
    x.XChangeProperty(display, window, WM_NORMAL_HINTS, WM_SIZE_HINTS, 32, 0, values, len(values))
    x.XSync(display, 0)
"""


class SizeLockCase(E2ETestCase):
    """The tests for both displays; the subclasses choose with or without a window manager."""

    CLIENT = Layout.CLIENT_SIZE

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager draws; zeros without one."""
        out = self.xserver.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"],
                               check=False).stdout.decode()
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in match.groups()) if match else (0, 0, 0, 0)

    def outer_size(self, window):
        left, right, top, bottom = self.frame_extents(window)
        width, height = self.geometry(window)[2:]
        return (width + left + right, height + top + bottom)

    def client_size(self, window):
        return self.geometry(window)[2:]

    def wm_state(self, window):
        """'Normal', 'Iconic' or None, as the window manager has set WM_STATE."""
        out = self.xserver.run(["xprop", "-id", str(window), "WM_STATE"],
                               check=False).stdout.decode()
        match = re.search(r"window state:\s*(\w+)", out)
        return match.group(1) if match else None

    def map_state(self, window):
        out = self.xserver.run(["xwininfo", "-id", str(window)]).stdout.decode()
        return re.search(r"Map State:\s*(\w+)", out).group(1)

    def resizing_allowed(self, window):
        return b"_NET_WM_ACTION_RESIZE" in self.xserver.run(
            ["xprop", "-id", str(window), "_NET_WM_ALLOWED_ACTIONS"], check=False).stdout

    def let_window_manager_resize(self, window):
        """The window's fixed border makes openbox refuse every resize; another program that
        takes its size hints away lets the next one through. Without a window manager nothing
        refuses a resize. Returns what gives the hints back: the window sets them again only where
        it resizes itself, not where the window manager has undone a change by itself."""
        if not self.window_manager:
            return lambda: None
        hints = self.xserver.run([sys.executable, "-c", SIZE_HINTS, "get", str(window)]).stdout
        self.assertTrue(hints.strip(), "the window has no size hints")
        self.xserver.run(["xprop", "-id", str(window), "-remove", "WM_NORMAL_HINTS"])
        self.wait_until(lambda: self.resizing_allowed(window), message="openbox to allow resizing")
        return lambda: self.xserver.run([sys.executable, "-c", SIZE_HINTS, "set", str(window)] +
                                        hints.decode().split())

    def move_away_and_back(self, window):
        """Moves the window's frame one pixel and back (xdotool places the frame)."""
        left, _, top, _ = self.frame_extents(window)
        x, y = self.geometry(window)[:2]
        for dx in (1, 0):
            self.xserver.run(["xdotool", "windowmove", str(window), str(x - left + dx),
                              str(y - top)])

    def assert_at_designed_size(self, window, outer):
        self.assertEqual(self.CLIENT, self.client_size(window))
        self.assertEqual(outer, self.outer_size(window))

    # --- the tests ---

    def test_first_showing_maps_at_the_designed_size(self):
        app = self.start_slatewick()
        self.assertEqual(self.CLIENT, self.client_size(app.window))
        left, right, top, bottom = self.frame_extents(app.window)
        if self.window_manager:
            self.assertGreater(top, 0, "openbox drew no frame")
        self.assertEqual((self.CLIENT[0] + left + right, self.CLIENT[1] + top + bottom),
                         self.outer_size(app.window))
        self.assertEqual([app.window], app.visible_windows())

    def outside_resizes(self, window):
        """(name, command, the client size it asks for) of the ways to resize from outside."""
        ways = [
            ("xdotool windowsize, larger", ["xdotool", "windowsize", str(window), "500", "400"],
             (500, 400)),
            ("xdotool windowsize, smaller", ["xdotool", "windowsize", str(window), "200", "150"],
             (200, 150)),
            ("xdotool windowsize, wider only", ["xdotool", "windowsize", str(window), "420",
                                                str(self.CLIENT[1])], (420, self.CLIENT[1])),
            # A _NET_MOVERESIZE_WINDOW request to the window manager; without one wmctrl
            # resizes the window itself.
            ("wmctrl -e", ["wmctrl", "-i", "-r", "0x%x" % window, "-e", "0,-1,-1,450,350"],
             (450, 350)),
        ]
        if self.window_manager:
            ways.append(("_NET_WM_STATE maximized", [
                "wmctrl", "-i", "-r", "0x%x" % window, "-b", "add,maximized_vert,maximized_horz"],
                None))
        return ways

    def test_outside_resize_is_undone(self):
        app = self.start_slatewick()
        outer = self.outer_size(app.window)
        extents = self.frame_extents(app.window)
        watch = StructureWatch(self, app.window)
        for name, command, asked in self.outside_resizes(app.window):
            with self.subTest(name):
                give_hints_back = self.let_window_manager_resize(app.window)
                before = len(watch.seen())
                self.xserver.run(command)

                def changed_and_back():
                    sizes = watch.seen()[before:]
                    return (any(size != self.CLIENT for size in sizes) and
                            sizes[-1] == self.CLIENT)

                self.wait_until(changed_and_back, message="the size changed and came back")
                sizes = watch.seen()[before:]
                if asked:
                    self.assertIn(asked, sizes)
                # With its fixed size hints back, openbox draws the frame of a window that cannot
                # be resized again (no resize handle), but only at the window's next move or
                # resize: the program's own when the hints were back before it restored its size,
                # otherwise a move away and back once openbox has taken the hints.
                give_hints_back()
                if self.window_manager:
                    self.wait_until(lambda: not self.resizing_allowed(app.window),
                                    message="openbox to take the size hints back")
                    if self.frame_extents(app.window) != extents:
                        self.move_away_and_back(app.window)
                self.wait_until(lambda: self.frame_extents(app.window) == extents,
                                message="the frame of the window at rest")
                watch.barrier()
                self.assert_at_designed_size(app.window, outer)
                # At rest: the change and the way back, no ping-pong of sizes after it (the
                # window may also be moved back where it was, at its size).
                sizes = watch.seen()[before:]
                self.assertEqual(self.CLIENT, sizes[-1])
                changes = [size for i, size in enumerate(sizes) if i == 0 or size != sizes[i - 1]]
                self.assertLessEqual(len(changes), 3, sizes)
                if self.window_manager:
                    self.assertEqual("Normal", self.wm_state(app.window))
        self.assertTrue(app.alive())
        self.assertEqual([app.window], app.visible_windows())


class SizeLockBare(SizeLockCase):
    window_manager = False


class SizeLockFramed(SizeLockCase):
    window_manager = True

    def minimize(self, app):
        self.xserver.run(["xdotool", "windowminimize", str(app.window)])
        self.wait_until(lambda: self.wm_state(app.window) == "Iconic", message="minimized")
        self.wait_until(lambda: self.map_state(app.window) == "IsUnMapped", message="unmapped")

    def restore(self, app, how):
        # Neither waits (--sync could wait for ever); the checks below poll instead.
        self.xserver.run(["xdotool", how, str(app.window)], check=False)
        self.wait_until(lambda: self.wm_state(app.window) == "Normal" and
                        self.map_state(app.window) == "IsViewable", message="restored")

    def test_minimize_and_restore_keep_the_size(self):
        for how in ("windowactivate", "windowmap"):
            with self.subTest(how):
                app = self.start_slatewick()
                outer = self.outer_size(app.window)
                self.minimize(app)
                self.assertEqual([], app.visible_windows())
                self.restore(app, how)
                self.assert_at_designed_size(app.window, outer)
                self.assertEqual([app.window], app.visible_windows())

    def test_resize_while_minimized_stays_until_the_restore(self):
        # While minimized the window lets a change be and shows nothing; the restore is
        # reported to it and sets the size back.
        app = self.start_slatewick()
        outer = self.outer_size(app.window)
        watch = StructureWatch(self, app.window)
        self.minimize(app)
        self.let_window_manager_resize(app.window)
        self.xserver.run(["xdotool", "windowsize", str(app.window), "480", "380"])
        self.wait_until(lambda: (480, 380) in watch.seen(), message="the resize to arrive")
        watch.barrier()
        self.assertEqual((480, 380), self.client_size(app.window))
        self.assertEqual("Iconic", self.wm_state(app.window))
        self.assertEqual([], app.visible_windows())

        self.restore(app, "windowactivate")
        self.wait_until(lambda: self.client_size(app.window) == self.CLIENT,
                        message="the designed size after the restore")
        watch.barrier()
        self.assert_at_designed_size(app.window, outer)
        self.assertEqual([app.window], app.visible_windows())


class SizeLockHeld(E2ETestCase):
    """A window manager that holds the window at another size refuses the size the window asks
    for. The refusal is let be: one request, and then the window rests at the size it is held at."""

    def test_a_refused_restore_is_not_repeated(self):
        held = (500, 400)
        wm = HoldingWindowManager(self, held)
        app = self.start_slatewick(settings={"0": "alpha"})
        self.wait_until(lambda: wm.requested_sizes(), message="the window to ask for its size")
        self.assertEqual(held, self.geometry(app.window)[2:])
        # The click is handled after the refusal that came before it, and the copy takes a round
        # trip through the server: any request the refusal set off has reached the window
        # manager by the time the clipboard holds the text.
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="the slot copied")
        wm.barrier()
        self.assertEqual([Layout.CLIENT_SIZE], wm.requested_sizes())
        self.assertEqual(held, self.geometry(app.window)[2:])
        self.assertEqual([app.window], app.visible_windows())


del SizeLockCase  # only its subclasses run

if __name__ == "__main__":
    main()
