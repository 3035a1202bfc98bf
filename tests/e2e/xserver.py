"""An X server of a test's own: Xvfb on a free display, with openbox on it if asked for, and the X
clients that run on it (xdotool, xwininfo, Xlib through ctypes). For the end-to-end tests and the
benchmarks; every command runs with a timeout."""

import ctypes
import os
import re
import select
import shutil
import subprocess
import tempfile
import time

from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill, run, wait_until

SCREEN = "1280x1024x24"


class XServer:
    """One Xvfb on a free display, with openbox on it if asked for."""

    def __init__(self, window_manager=False, screen=SCREEN, arguments=()):
        """arguments go to Xvfb after the project's own, e.g. ("-extension", "XTEST")."""
        self.window_manager = window_manager
        self.screen = screen
        self.arguments = tuple(arguments)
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
        # An X server listens in /tmp/.X11-unix, which only root may make where /tmp is root's
        # alone (a desktop's boot makes it, with mode 1777).
        sockets = "/tmp/.X11-unix"
        if not os.path.isdir(sockets) and not os.access("/tmp", os.W_OK):
            raise RuntimeError("%s is missing and this user may not make it in /tmp: as root, run "
                               "mkdir -m 1777 %s" % (sockets, sockets))
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-dpi", "96",
                 "-nolisten", "tcp", "-noreset", *self.arguments],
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

    @property
    def pid(self):
        """The X server's process id, for those who measure what it uses."""
        return self._xvfb.pid if self._xvfb else None

    def stop(self):
        for proc in self._clients:
            kill(proc)
        self._clients.clear()
        kill(self._wm)
        kill(self._xvfb)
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
        return run(args, env=self.env(), timeout=timeout, input=input, check=check)

    def spawn(self, args, **kwargs):
        """Starts a long-running X client, ended by stop() or kill_client()."""
        proc = subprocess.Popen(args, env=self.env(), start_new_session=True, **kwargs)
        self._clients.append(proc)
        return proc

    def kill_client(self, proc):
        kill(proc)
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
