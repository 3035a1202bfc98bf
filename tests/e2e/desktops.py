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

from atspi import SessionBus
from layout import Layout
from testcase import E2ETestCase
from waiting import STARTUP_TIMEOUT, wait_until
from xserver import SCREEN, XServer

ABOUT_TITLE = "About Slatewick"

# How each window manager is started on a display of its own, headless.
COMMANDS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "jwm": ["jwm"],
    "i3": ["i3"],
    "xfwm4": ["xfwm4", "--compositor=off"],
    "awesome": ["awesome"],
    "metacity": ["metacity"],
    "marco": ["marco"],
    "enlightenment": ["enlightenment_start"],
}

# Files a window manager reads from its home, where the packaged defaults start programs of their
# own: i3's starts a bar and a first-run wizard that asks for a key.
HOME_FILES = {
    "i3": {".config/i3/config": "font pango:DejaVu Sans 8\n"},
}

# Variables a window manager needs. Enlightenment starts its first-run wizard (a full-screen
# window that waits for clicks) in the profile named "default", which is the packaged choice until
# the wizard has run; the wizard's last step switches to another profile.
ENVIRONMENTS = {
    "enlightenment": {"E_CONF_PROFILE": "standard"},
}

# Window managers that drop a click on a window mapped a moment ago (enlightenment: about half a
# second after the window shows, also after the pointer has moved into it), which a user, who
# first looks at the window, never meets.
SLOW_TO_TAKE_CLICKS = {"enlightenment"}

# Window managers that ignore a close request from another program (_NET_CLOSE_WINDOW, which
# wmctrl -c sends) for every window, xmessage's too: close_window() clicks the close box at the
# right end of the title bar instead, as a user does.
CLOSED_BY_CLICK = {"enlightenment"}

# Window managers that refuse to start without a session bus (xfwm4's settings come over D-Bus).
SESSION_BUS = {"xfwm4", "enlightenment"}

# The window managers the desktop tests run on.
NAMES = tuple(COMMANDS)

# The Debian package of a tool, where its name is not the tool's.
PACKAGES = {"xprop": "x11-utils", "enlightenment_start": "enlightenment", "i3": "i3-wm",
            "dbus-daemon": "dbus-daemon"}


class DesktopServer(XServer):
    """Xvfb with the window manager `name` on it."""

    def __init__(self, name, screen=SCREEN):
        super().__init__(window_manager=False, screen=screen)
        self.name = name
        self._bus = None

    def start(self):
        tools = (COMMANDS[self.name][0], "wmctrl", "xprop") + (
            ("dbus-daemon",) if self.name in SESSION_BUS else ())
        missing = ["%s (package %s)" % (tool, PACKAGES.get(tool, tool))
                   for tool in tools if shutil.which(tool) is None]
        if missing:
            raise RuntimeError("not installed (run scripts/deps.sh as root): " + ", ".join(missing))
        super().start()
        self._home = tempfile.mkdtemp(prefix="slatewick-wm-")
        env = self.env(home=self._home, **ENVIRONMENTS.get(self.name, {}))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        for path, text in HOME_FILES.get(self.name, {}).items():
            path = os.path.join(self._home, path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        if self.name in SESSION_BUS:
            self._bus = SessionBus(env)
            env["DBUS_SESSION_BUS_ADDRESS"] = self._bus.address
        self._wm = subprocess.Popen(COMMANDS[self.name], env=env, cwd=self._home,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        if not wait_until(lambda: self._wm.poll() is None and self.wm_running(),
                          STARTUP_TIMEOUT):
            raise RuntimeError("%s did not come up" % self.name)
        self.window_manager = True
        self._close_startup_windows()
        return self

    def _close_startup_windows(self):
        """Closes the windows a window manager opens by itself at start, over the place where the
        tests' windows go. Enlightenment warns in a dialog that acpid is not running on a machine
        with ACPI (as its own check says: /proc/acpi there, acpid's socket not)."""
        if (self.name != "enlightenment" or not os.path.isdir("/proc/acpi") or
                os.path.exists("/var/run/acpid.socket")):
            return
        dialogs = wait_until(lambda: self.find_windows("ACPI Error"), STARTUP_TIMEOUT)
        if not dialogs:
            raise RuntimeError("enlightenment did not show its warning about acpid")
        # Its own dialogs take no close request; Return presses OK.
        for dialog in dialogs:
            self.run(["xdotool", "windowactivate", str(dialog)], check=False)
            if wait_until(lambda: self.focused_window() == dialog):
                self.run(["xdotool", "key", "Return"])
        if not wait_until(lambda: not self.find_windows("ACPI Error")):
            raise RuntimeError("enlightenment's warning about acpid did not close")

    def stop(self):
        super().stop()
        if self._bus:
            self._bus.stop()
            self._bus = None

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


    def close_window(self, window):
        if self.desktop not in CLOSED_BY_CLICK:
            super().close_window(window)
            return
        x, y, width, _ = self.xserver.outer_rect(window)
        _, right, top, _ = self.xserver.frame_extents(window)
        self.xserver.run(["xdotool", "mousemove", str(x + width - right - 8), str(y + top // 2),
                          "click", "1"])

    def start_slatewick(self, settings=None, wait=True, prepare=None):
        app = super().start_slatewick(settings, wait, prepare)
        if wait and self.desktop in SLOW_TO_TAKE_CLICKS:
            self._wait_for_clicks(app)
        return app

    def _wait_for_clicks(self, app):
        """Clicks the "?" button until the About window opens, and closes it: until then a window
        manager in SLOW_TO_TAKE_CLICKS may drop a click. A click while About is open does
        nothing, so a late one changes nothing."""
        def opened():
            self.click(app.window, *Layout.ABOUT)
            return wait_until(lambda: self.xserver.find_windows(ABOUT_TITLE), timeout=1.0)

        self.wait_until(opened, message="the About window, to know clicks arrive")
        self.key("Escape")
        self.window_gone(ABOUT_TITLE)


def cases(base, names, module_globals):
    """Defines base's tests once per window manager, as classes named like BaseFluxbox."""
    for name in names:
        title = base.__name__ + name.capitalize()
        module_globals[title] = type(title, (base,), {"desktop": name})
