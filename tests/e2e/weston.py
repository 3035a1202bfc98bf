"""weston with its headless backend for the end-to-end tests: a Wayland compositor with no seat,
on a socket and in a runtime folder of its own, and WestonCase, a test case that runs the program
under it with a session bus for the screen reader."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest
import uuid

from atspi import SessionBus, accessible_env, reader_available
from program import binary_path
from settingsfile import ini_bytes
from waiting import STARTUP_TIMEOUT, kill, wait_until
from xserver import XServer


def _installed(pattern):
    found = sorted(glob.glob(pattern))
    return found[0] if found else pattern


QT_WAYLAND_PLUGIN = _installed("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so")
WESTON_HEADLESS = _installed("/usr/lib/*/libweston-*/headless-backend.so")
WESTON_X11 = _installed("/usr/lib/*/libweston-*/x11-backend.so")


def missing_tools():
    missing = []
    if shutil.which("weston") is None or not os.path.exists(WESTON_HEADLESS):
        missing.append("weston with its headless backend (weston)")
    if not os.path.exists(QT_WAYLAND_PLUGIN):
        missing.append("Qt's Wayland platform plugin (qt6-wayland)")
    if not reader_available():
        missing.append("the AT-SPI reader (dbus-daemon, python3-gi, gir1.2-atspi-2.0)")
    return missing


class Weston:
    """A headless weston on a socket of its own, in a runtime folder of its own; with xserver, on
    weston's X11 backend in a window of that X server instead, which gives it a seat (a keyboard
    and a pointer, so a clipboard and a keyboard focus)."""

    def __init__(self, xserver=None):
        self.home = tempfile.mkdtemp(prefix="slatewick-weston-")
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(self.home, ".config"))
        self.socket = "slatewick-%s" % uuid.uuid4().hex[:12]
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                 "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                                 "QT_SCALE_FACTOR")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.log_path = os.path.join(self.home, "weston.log")
        backend = "x11-backend.so" if xserver else "headless-backend.so"
        args = ["weston", "--backend=" + backend, "--use-pixman", "--idle-time=0",
                "--width=1024", "--height=768", "--socket=" + self.socket]
        weston_env = dict(self.env, DISPLAY=xserver.display) if xserver else self.env
        if os.environ.get("SLATEWICK_SHOTS"):
            args.append("--debug")  # lets weston-screenshooter take pictures
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(args, env=weston_env, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True)

    def wait_ready(self):
        """Whether the compositor took its socket; False if it ended or never did."""
        socket_path = os.path.join(self.runtime, self.socket)
        return bool(wait_until(
            lambda: self.proc.poll() is not None or os.path.exists(socket_path),
            STARTUP_TIMEOUT)) and self.proc.poll() is None

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def screenshot(self, folder):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["weston-screenshooter"], cwd=folder, timeout=30,
                       env=dict(self.env, WAYLAND_DISPLAY=self.socket),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        kill(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)


def start_weston(test, xserver=None):
    """A running weston for test (on xserver, see Weston), stopped when the test ends. Fails the
    test, naming why, when something it needs is not installed or the compositor does not
    start."""
    missing = missing_tools()
    if xserver and not os.path.exists(WESTON_X11):
        missing.append("weston's X11 backend (weston)")
    if missing:
        test.fail("not installed (run scripts/deps.sh): " + ", ".join(missing))
    weston = Weston(xserver)
    test.addCleanup(weston.stop)
    if not weston.wait_ready():
        test.fail("weston's headless backend did not start:\n" + weston.log()[-2000:])
    return weston


class WestonCase(unittest.TestCase):
    """Each test with a weston and a session bus of its own (self.weston, self.bus)."""

    # True: weston runs on its X11 backend, under an Xvfb of the test's own, with a seat.
    seat = False

    def setUp(self):
        super().setUp()
        xserver = None
        if self.seat:
            xserver = XServer().start()
            self.addCleanup(xserver.stop)
        self.weston = start_weston(self, xserver)
        self.bus = SessionBus(self.weston.env)
        self.addCleanup(self.bus.stop)

    def start_slatewick(self, settings):
        """Starts the program under weston over settings (key -> text) in a home of its own;
        returns its process, the settings file's path and the path of its output."""
        home = tempfile.mkdtemp(prefix="slatewick-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        config = os.path.join(home, ".config")
        os.makedirs(config)
        settings_path = os.path.join(config, "Quorrin.conf")
        with open(settings_path, "wb") as f:
            f.write(ini_bytes(settings))
        env = dict(self.weston.env, HOME=home, XDG_CONFIG_HOME=config,
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), WAYLAND_DISPLAY=self.weston.socket,
                   QT_QPA_PLATFORM="wayland", **accessible_env(self.bus))
        log = open(os.path.join(home, "slatewick.log"), "wb")
        self.addCleanup(log.close)
        proc = subprocess.Popen([binary_path()], env=env, cwd=home, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(kill, proc)
        self.program_env = env
        return proc, settings_path, log.name
