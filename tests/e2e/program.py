"""The program under test: one instance (process) of the slatewick binary on an X server, with a
home of its own."""

import os
import shutil
import subprocess
import tempfile

from settingsfile import SECTION, ini_bytes, parse_ini
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill, wait_until

MAIN_TITLE = "Slatewick"


def editor_title(slot):
    """The slot editor's caption for slot index 0 to 7."""
    return "Slatewick, button %d" % (slot + 1)


def binary_path():
    path = os.environ.get("SLATEWICK_BIN")
    if not path:
        raise RuntimeError("set SLATEWICK_BIN or pass --slatewick PATH")
    return path


def helper(name):
    """A program of the test build (tests/e2e/owners): an owner, a grabber, the probed program."""
    folder = os.environ.get("SLATEWICK_E2E_HELPERS") or os.path.join(os.getcwd(), "owners")
    path = os.path.join(folder, name)
    if not os.access(path, os.X_OK):
        raise RuntimeError("%s not found: build the tests, or set SLATEWICK_E2E_HELPERS" % path)
    return path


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
        # Command-line arguments of every start.
        self.args = []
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
        self.proc = subprocess.Popen([self.binary] + self.args, env=self.env, cwd=self.home,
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
            raise AssertionError("no single visible window %r within %ss (saw %s)\n%s" % (
                title, timeout, self.xserver.find_windows(title), self.stuck_report()))
        return found[-1][0]

    def stuck_report(self):
        """What a running instance that does not show a window is doing: its output, its windows
        mapped or not, and where each of its threads waits (with their stacks where gdb is
        installed)."""
        found = self.xserver.run(["xdotool", "search", "--pid", str(self.proc.pid)], check=False)
        lines = ["its output:", self.log(),
                 "its windows, mapped or not: %s" % found.stdout.decode().split()]
        task = "/proc/%d/task" % self.proc.pid
        for thread in sorted(os.listdir(task), key=int) if os.path.isdir(task) else ():
            parts = []
            for name in ("comm", "wchan"):
                try:
                    with open(os.path.join(task, thread, name)) as f:
                        parts.append(f.read().strip())
                except OSError:
                    parts.append("?")
            lines.append("thread %s %s waits in %s" % (thread, parts[0], parts[1]))
        if shutil.which("gdb") and self.alive():
            try:
                stacks = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex",
                                         "thread apply all bt 30"], capture_output=True,
                                        timeout=60)
                lines.append(stacks.stdout.decode(errors="replace"))
            except subprocess.TimeoutExpired:
                lines.append("gdb gave no stacks within 60 s")
        return "\n".join(lines)

    def visible_windows(self):
        """Ids of this instance's visible top-level windows, whatever their titles."""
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
        """Ends the instance and removes its home; returns what the program wrote to its output."""
        kill(self.proc)
        output = self.log()
        if not self._log.closed:
            self._log.close()
        shutil.rmtree(self.home, ignore_errors=True)
        return output
