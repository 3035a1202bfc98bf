"""X11 window managers other than openbox for the end-to-end tests.

    import desktops

    class SomethingFluxbox(desktops.DesktopTestCase):
        desktop = "fluxbox"

A DesktopTestCase runs Xvfb with the named window manager on it (one per test class) and offers
the helpers of testcase.E2ETestCase, with close_window() going through the window manager (wmctrl -c). A
window manager that is not installed skips the class with a note to run scripts/deps.sh.
desktops.cases(Base, names) makes one subclass of Base per window manager, for a module's
globals().
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from testcase import E2ETestCase
from waiting import STARTUP_TIMEOUT, wait_until
from xserver import SCREEN, XServer

# How each window manager is started on a display of its own, headless.
COMMANDS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "jwm": ["jwm"],
}

# The Debian package of a tool, where its name is not the tool's.
PACKAGES = {"xprop": "x11-utils"}


class DesktopServer(XServer):
    """Xvfb with the window manager `name` on it."""

    def __init__(self, name, screen=SCREEN):
        super().__init__(window_manager=False, screen=screen)
        self.name = name

    def start(self):
        missing = ["%s (package %s)" % (tool, PACKAGES.get(tool, tool))
                   for tool in (COMMANDS[self.name][0], "wmctrl", "xprop")
                   if shutil.which(tool) is None]
        if missing:
            raise RuntimeError("not installed (run scripts/deps.sh as root): " + ", ".join(missing))
        super().start()
        self._home = tempfile.mkdtemp(prefix="slatewick-wm-")
        env = self.env(home=self._home)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self._wm = subprocess.Popen(COMMANDS[self.name], env=env, cwd=self._home,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        if not wait_until(lambda: self._wm.poll() is None and self.wm_running(),
                          STARTUP_TIMEOUT):
            raise RuntimeError("%s did not come up" % self.name)
        self.window_manager = True
        return self

    def wm_running(self):
        """Whether a window manager announces itself on the root window (EWMH)."""
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        return re.search(rb"window id # 0x[0-9a-f]+", out) is not None

    def property(self, window, name):
        """The xprop line of one property of window ('' when it is not set)."""
        return self.run(["xprop", "-id", str(window), name], check=False).stdout.decode()

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager reports; zeros without."""
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)",
                          self.property(window, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in match.groups()) if match else (0, 0, 0, 0)

    def net_wm_state(self, window):
        """The set of _NET_WM_STATE atoms on window, short names ('FULLSCREEN', ...)."""
        return set(re.findall(r"_NET_WM_STATE_(\w+)", self.property(window, "_NET_WM_STATE")))

    def outer_rect(self, window):
        """(x, y, width, height) of the window with its frame, on the screen."""
        x, y, width, height = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def work_area(self):
        """(x, y, width, height) of the area the window manager leaves to windows."""
        out = self.run(["xprop", "-root", "_NET_WORKAREA"], check=False).stdout.decode()
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        if match:
            return tuple(int(v) for v in match.groups())
        width, height = (int(v) for v in self.screen.split("x")[:2])
        return (0, 0, width, height)


class DesktopTestCase(E2ETestCase):
    """The end-to-end test case on the window manager named by the class's `desktop`."""

    desktop = None

    @classmethod
    def setUpClass(cls):
        unittest.TestCase.setUpClass()
        cls.xserver = DesktopServer(cls.desktop)
        try:
            cls.xserver.start()
        except BaseException:
            cls.xserver.stop()
            raise


def cases(base, names, module_globals):
    """Defines base's tests once per window manager, as classes named like BaseFluxbox."""
    for name in names:
        title = base.__name__ + name.capitalize()
        module_globals[title] = type(title, (base,), {"desktop": name})
