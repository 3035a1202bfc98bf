"""Slatewick for Windows under Wine, driven as the Linux suite drives the Linux program.

The windows of a Windows program under Wine are X11 windows, so the end-to-end modules of ../
serve as they are for the X server, input, windows and the X clipboard (Wine bridges the Windows clipboard to it). This
module adds what differs: the program runs through the build's wine-run wrapper (its own Wine
prefix, Qt's DLLs), its store is the registry of that prefix (read and written with `wine reg`),
and its windows are found by name, since the pid is Wine's.

    class Something(wineapp.WineTestCase):
        def test_x(self):
            app = self.start_slatewick(settings={"0": "alpha"})   # written to the registry first
            ...
            self.assertEqual({"0": "alpha"}, registry_values())

The environment names the programs: SLATEWICK_WINE_RUN (the wrapper), SLATEWICK_BIN
(slatewick.exe), SLATEWICK_PROBED (the same with the label probe), SLATEWICK_CLIPOWNER
(winclipowner.exe), SLATEWICK_HOTKEYHOLDER (hotkeyholder.exe).
"""

import json
import os
import re
import select
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from program import MAIN_TITLE, Slatewick, binary_path  # noqa: E402
from testcase import E2ETestCase  # noqa: E402
from waiting import DEFAULT_TIMEOUT, run, wait_until  # noqa: E402

STORE_KEY = r"HKCU\Software\Quorrin"
SECTION_KEY = STORE_KEY + r"\FastDialName"
WINE_TIMEOUT = 60.0


def wine_run():
    return os.environ["SLATEWICK_WINE_RUN"]


def windows_path(path):
    """The path of a host file as a Windows program sees it (the host's root is drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(args, timeout=WINE_TIMEOUT, check=True):
    """Runs a Windows command line program of the prefix (reg, ...) to its end, without X."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return run([wine_run()] + args, env=env, timeout=timeout, check=check,
               label="wine " + " ".join(args))


def registry_entries(key=SECTION_KEY):
    """{value name: (type, data)} of a registry key as `wine reg query` lists it; {} when the key
    is missing."""
    result = wine(["reg", "query", key], check=False)
    if result.returncode != 0:
        return {}
    entries = {}
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        match = re.match(r"^    (\S.*?)    (REG_\w+)    ?(.*)$", line.rstrip("\r"))
        if match:
            entries[match.group(1)] = (match.group(2), match.group(3))
    return entries


def registry_values(key=SECTION_KEY):
    """{value name: text} of the slot texts' key."""
    return {name: data for name, (_, data) in registry_entries(key).items()}


def clear_store():
    wine(["reg", "delete", STORE_KEY, "/f"], check=False)


def write_store(values):
    """values: {name: text}, or {name: (type, text)} for a type other than REG_SZ."""
    for name, value in values.items():
        kind, text = value if isinstance(value, tuple) else ("REG_SZ", value)
        wine(["reg", "add", SECTION_KEY, "/v", name, "/t", kind, "/d", text, "/f"])


# Where the program marks that it has converted the texts of its first version.
OWN_KEY = r"HKCU\Software\Slatewick"
CONVERTED_MARK = r"Plain texts in Software\Quorrin\FastDialName"


def forget_conversion():
    """Makes the registry look as if only the first version had run."""
    wine(["reg", "delete", OWN_KEY, "/v", CONVERTED_MARK, "/f"], check=False)


class WineSlatewick(Slatewick):
    """One run of a Windows build of the program under Wine; the store is the prefix's registry,
    written before the start."""

    def __init__(self, xserver, binary, settings=None):
        super().__init__(xserver, binary)
        clear_store()
        if settings:
            write_store(settings)

    def start(self, wait=True):
        self.proc = subprocess.Popen([wine_run(), self.binary], env=self.env, cwd=self.home,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        if wait:
            self.window = self.wait_window(MAIN_TITLE, 60)
        return self

    def visible_windows(self):
        raise NotImplementedError("under Wine windows are found by name, not by pid")

    def settings_bytes(self):
        raise NotImplementedError("the Windows store is the registry: use registry_values()")


def restart_wineserver():
    """Ends every Windows program of the prefix and its wineserver, so that the next program
    starts a desktop on the display it is given."""
    for args in (["wineserver", "-k"], ["wineserver", "-w"]):
        try:
            subprocess.run(args, timeout=WINE_TIMEOUT, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("the wineserver did not end") from error


def desktop_dpi_is_set():
    """Whether the prefix's user registry, as saved, sets the desktop's dots per inch."""
    try:
        with open(os.path.join(os.environ["WINEPREFIX"], "user.reg"), encoding="utf-8",
                  errors="replace") as saved:
            section = None
            for line in saved:
                if line.startswith("["):
                    section = line.split("]")[0]
                elif section == "[Control Panel\\\\Desktop" and line.startswith('"LogPixels"='):
                    return True
    except (KeyError, FileNotFoundError):
        pass
    return False


def reset_desktop_dpi():
    """Takes the prefix back to Windows' own 96 dpi, and makes sure the change is saved: a
    wineserver that still holds an earlier state can write it back as it ends."""
    for _ in range(3):
        restart_wineserver()
        wine(["reg", "delete", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f"],
             check=False)
        restart_wineserver()
        if not desktop_dpi_is_set():
            return
    raise AssertionError("the prefix keeps a desktop dpi of its own (LogPixels)")


class WineTestCase(E2ETestCase):
    """E2ETestCase for the Windows build: start_slatewick() runs it under Wine. Each class has a
    desktop of its own on its own X server."""

    @classmethod
    def setUpClass(cls):
        # Every suite starts at 96 dpi, whatever an earlier run that was cut short left behind.
        if desktop_dpi_is_set():
            reset_desktop_dpi()
        restart_wineserver()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        restart_wineserver()
        super().tearDownClass()

    def start_slatewick(self, settings=None, wait=True, probed=False):
        """A run under Wine with the store written first. probed: the program with the label
        probe, whose app.label() is what Label1 shows (None before it first paints)."""
        for earlier in self._runs:
            self._stop_and_check(earlier)
        binary = os.environ["SLATEWICK_PROBED"] if probed else binary_path()
        app = WineSlatewick(self.xserver, binary, settings)
        if probed:
            probe = os.path.join(app.home, "label.json")
            app.env["SLATEWICK_LABEL_PROBE"] = windows_path(probe)
            app.label = lambda: _probe_of(probe).get("text")
            app.hints = lambda: _probe_of(probe).get("hints")
        self._runs.append(app)
        self.addCleanup(self._stop_and_check, app)
        app.start(wait=wait)
        return app

    def hotkey_holder(self, digit):
        """Starts hotkeyholder.exe holding Ctrl+Alt+digit and waits until Windows granted it;
        it holds it until the test ends. Returns the process: it prints "pressed" for each press."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        holder = self.xserver.spawn([wine_run(), os.environ["SLATEWICK_HOTKEYHOLDER"], digit],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        ready = wait_until(lambda: holder.poll() is not None or _has_line(holder, b"held"), 30)
        if not ready or holder.poll() is not None:
            log.seek(0)
            self.fail("hotkeyholder %s holds no hotkey: %s" % (
                digit, log.read()[-600:].decode(errors="replace")))
        return holder

    def wait_label(self, app, text, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda: app.label() == text, timeout,
                        "Label1 showing %r (shows %r)" % (text, app.label()))

    def windows_owner(self, mode, text=""):
        """Starts winclipowner.exe in mode (see its source) and waits until it owns the Windows
        clipboard; it holds it until the test ends."""
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        owner = self.xserver.spawn([wine_run(), os.environ["SLATEWICK_CLIPOWNER"], mode, text],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        ready = wait_until(lambda: owner.poll() is not None or _has_line(owner), 30)
        if not ready or owner.poll() is not None:
            log.seek(0)
            self.fail("winclipowner %s did not take the clipboard: %s" % (
                mode, log.read()[-600:].decode(errors="replace")))
        return owner


def _probe_of(probe):
    """What the label probe last wrote: {} before it first did."""
    try:
        with open(probe, "rb") as f:
            return json.loads(f.read())
    except (FileNotFoundError, ValueError):
        return {}


def _has_line(proc, line=b"owned"):
    """Whether proc has written its first line (line) yet, without blocking on it."""
    ready, _, _ = select.select([proc.stdout], [], [], 0)
    return bool(ready) and proc.stdout.readline().strip() == line
