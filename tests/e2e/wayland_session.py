"""Wayland sessions for the end-to-end tests: a compositor on a socket of its own, with its own
home, runtime folder and D-Bus session bus, and the outside programs that a user has there.

Compositors with a seat refuse to run as root (sway) or need one user for the whole session, so
run as root, everything here (bus, compositor, Slatewick, tools, the screen reader) runs as the
ordinary user nobody; run as an ordinary user, as that user.

    session = Sway()            # or KWin(); skips are for the caller: session.why_not()
    session.start()
    proc = session.start_slatewick({"0": "alpha"})
    reader = session.reader(proc)
    session.copy("outside")     # wl-copy as another program
    session.paste()             # what wl-paste gets
    session.stop()
"""

import glob
import json
import os
import re
import select
import shutil
import subprocess
import tempfile

import atspi
from program import binary_path
from settingsfile import ini_bytes
from waiting import STARTUP_TIMEOUT, kill, wait_until

NOBODY = (65534, 65534)

# Holds a remote-desktop session of mutter open, with the keyboard it adds to the seat.
REMOTE_KEYBOARD = r"""
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
name, interface = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.RemoteDesktop.Session"
# mutter takes its name on the bus some moments after its Wayland socket is there.
deadline = time.monotonic() + 15
while True:
    try:
        path = bus.call_sync(name, "/org/gnome/Mutter/RemoteDesktop", name, "CreateSession",
                             None, GLib.VariantType("(o)"), 0, 5000, None).unpack()[0]
        break
    except GLib.Error as error:
        if time.monotonic() > deadline:
            raise
        print(error.message, file=sys.stderr, flush=True)
        time.sleep(0.1)
bus.call_sync(name, path, interface, "Start", None, None, 0, 5000, None)
def key(code):
    for pressed in (True, False):
        bus.call_sync(name, path, interface, "NotifyKeyboardKeycode",
                      GLib.Variant("(ub)", (code, pressed)), None, 0, 5000, None)
key(42)  # the keyboard joins the seat at its first key (Shift)
print("ready", flush=True)
# Then one evdev key code a line, typed as it comes; "done" answers each line.
for line in sys.stdin:
    key(int(line))
    print("done", flush=True)
"""
# A client of the Wayland wire, short enough to speak it itself: the connection, requests, and
# the events up to the answer of a wl_display.sync.
WIRE = r"""
import os, socket, struct, sys
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))
def send(target, opcode, body=b""):
    sock.sendall(struct.pack("<II", target, (8 + len(body)) << 16 | opcode) + body)
def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)
received = b""
def events_until_done(callback):
    # wl_display.sync; the events up to its wl_callback.done, as (object, opcode, body).
    global received
    send(1, 0, struct.pack("<I", callback))
    while True:
        while len(received) < 8 or len(received) < struct.unpack_from("<I", received, 4)[0] >> 16:
            more = sock.recv(65536)
            if not more:
                sys.exit("the compositor closed the connection")
            received += more
        target, word = struct.unpack_from("<II", received)
        body, received = received[8:word >> 16], received[word >> 16:]
        if target == 1 and word & 0xffff == 0:
            sys.exit("protocol error %r" % body)
        if target == callback:
            return
        yield target, word & 0xffff, body
"""
# Presses keys through KWin's fake input, spoken over the Wayland wire as it is short. argv: evdev
# key codes, each held in turn and let go in the reverse order, as a combination is typed.
FAKE_KEYS = WIRE + r"""
send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry: 2
name = None
for target, opcode, body in list(events_until_done(3)):
    if target == 2 and opcode == 0:  # wl_registry.global
        length = struct.unpack_from("<I", body, 4)[0]
        if body[8:7 + length] == b"org_kde_kwin_fake_input":
            name = struct.unpack_from("<I", body)[0]
if name is None:
    sys.exit("KWin offers no fake input")
# wl_registry.bind, version 4 (keyboard_key): 4; then authenticate and the keys.
send(2, 0, struct.pack("<I", name) + string("org_kde_kwin_fake_input") + struct.pack("<II", 4, 4))
send(4, 0, string("slatewick tests") + string("typing"))
codes = [int(code) for code in sys.argv[1:]]
for code, state in [(c, 1) for c in codes] + [(c, 0) for c in reversed(codes)]:
    send(4, 10, struct.pack("<II", code, state))
list(events_until_done(5))
"""
# Another program that holds the clipboard through data-control, spoken over the Wayland wire.
# argv: formats as MIME TEXT pairs, TEXT sent as it is, or one that ends in "+" as the rest of it,
# then "x" for ever, to a reader that reads on. Prints "owning" once the selection is its own, and ends when another program
# takes it.
OWNER = r"""
import array, os, socket, struct, sys, threading
sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))
formats = dict(zip(sys.argv[1::2], sys.argv[2::2]))
def send(target, opcode, body=b""):
    sock.sendall(struct.pack("<II", target, (8 + len(body)) << 16 | opcode) + body)
def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)
def unstring(body, at=0):
    length = struct.unpack_from("<I", body, at)[0]
    return body[at + 4:at + 3 + length].decode(), at + 4 + (length + 3) // 4 * 4
received, fds = b"", []
def events():
    global received
    while True:
        while len(received) < 8 or len(received) < struct.unpack_from("<I", received, 4)[0] >> 16:
            data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(28 * 4))
            if not data:
                sys.exit("the compositor closed the connection")
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fds.extend(array.array("i", payload[:len(payload) // 4 * 4]))
            received += data
        target, word = struct.unpack_from("<II", received)
        body, received = received[8:word >> 16], received[word >> 16:]
        if target == 1 and word & 0xffff == 0:
            sys.exit("protocol error %r" % body)
        yield target, word & 0xffff, body
def write(fd, text):
    # Waits for the reader, whatever mode the reader gave the pipe.
    os.set_blocking(fd, True)
    with os.fdopen(fd, "wb") as pipe:
        try:
            endless = text.endswith("+")
            pipe.write((text[:-1] if endless else text).encode())
            while endless:
                pipe.write(b"x" * 65536)
        except OSError:
            pass
send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry: 2
send(1, 0, struct.pack("<I", 3))  # wl_display.sync: 3
names = {}
for target, opcode, body in events():
    if target == 2 and opcode == 0:
        interface, _ = unstring(body, 4)
        names.setdefault(interface, struct.unpack_from("<I", body)[0])
    elif target == 3:
        break
def bind(interface, new):
    send(2, 0, struct.pack("<I", names[interface]) + string(interface) + struct.pack("<II", 1, new))
bind("wl_seat", 4)
bind("zwlr_data_control_manager_v1", 5)
send(5, 0, struct.pack("<I", 6))  # create_data_source: 6
for mime in formats:
    send(6, 0, string(mime))
send(5, 1, struct.pack("<II", 7, 4))  # get_data_device: 7
send(7, 0, struct.pack("<I", 6))  # set_selection
send(1, 0, struct.pack("<I", 8))
for target, opcode, body in events():
    if target == 8:
        print("owning", flush=True)
    elif target == 6 and opcode == 0:  # send
        mime, _ = unstring(body)
        threading.Thread(target=write, args=(fds.pop(0), formats.get(mime, "")),
                         daemon=True).start()
    elif target == 6 and opcode == 1:  # cancelled
        print("lost", flush=True)
        break
"""
# Another program that changes the clipboard through data-control as fast as the compositor lets
# it, argv[1] times, each a new selection of a text that nobody reads; ends once the compositor has
# handled the last one.
CHANGER = WIRE + r"""
send(1, 1, struct.pack("<I", 2))  # wl_display.get_registry: 2
names = {}
for target, opcode, body in list(events_until_done(3)):
    if target == 2 and opcode == 0:
        length = struct.unpack_from("<I", body, 4)[0]
        names.setdefault(body[8:7 + length].decode(), struct.unpack_from("<I", body)[0])
def bind(interface, new):
    send(2, 0, struct.pack("<I", names[interface]) + string(interface) + struct.pack("<II", 1, new))
bind("wl_seat", 4)
bind("zwlr_data_control_manager_v1", 5)
send(5, 1, struct.pack("<II", 6, 4))  # get_data_device: 6
new, sources = 7, set()
for n in range(int(sys.argv[1])):
    source, callback, new = new, new + 1, new + 2
    sources.add(source)
    send(5, 0, struct.pack("<I", source))  # create_data_source
    send(source, 0, string("text/plain;charset=utf-8"))
    send(6, 0, struct.pack("<I", source))  # set_selection
    for target, opcode, body in list(events_until_done(callback)):
        if target in sources and opcode == 1:  # one before, cancelled: destroyed once
            sources.discard(target)
            send(target, 1)
"""
TOOL_TIMEOUT = 10
# evdev's codes of the keys that the tests type.
KEY_CODES = {"ctrl": 29, "shift": 42, "alt": 56, "tab": 15, "space": 57, "v": 47}


def session_user():
    return NOBODY if os.geteuid() == 0 else None


class Session:
    """What every compositor's session has; subclasses start the compositor itself."""

    name = "wayland"
    tools = ()
    # Whether a run as root hands the session to nobody.
    as_nobody = True

    def __init__(self):
        self.user = session_user() if self.as_nobody else None
        self.home = tempfile.mkdtemp(prefix="slatewick-%s-" % self.name)
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        # XDG folders of the session's own: a session as another user cannot use the caller's
        # (KWin then fails to lock its cache).
        xdg = {name: os.path.join(self.home, folder) for name, folder in (
            ("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
            ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state"))}
        for folder in xdg.values():
            os.makedirs(folder)
        self._own(self.home, self.runtime, os.path.join(self.home, ".local"), *xdg.values())
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SWAYSOCK",
                                 "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                                 "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "NO_AT_BRIDGE")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8", **xdg)
        self.bus = None
        self.compositor = None
        self.socket = None
        self._procs = []
        self._logs = []

    def why_not(self):
        """What is missing to run this session here, or None."""
        missing = [tool for tool in ("wl-copy", "wl-paste") + tuple(self.tools)
                   if shutil.which(tool) is None]
        if not atspi.reader_available():
            missing.append("the AT-SPI reader")
        return "not installed (run scripts/deps.sh): " + ", ".join(missing) if missing else None

    def _own(self, *paths):
        if self.user is not None:
            for path in paths:
                os.chown(path, *self.user)

    def log_file(self, log_name):
        """A log in the session's home, open for appending; closed when the session stops."""
        log = open(os.path.join(self.home, log_name), "ab")
        self._logs.append(log)
        return log

    def popen(self, args, log_name, env=None):
        log = self.log_file(log_name)
        base = self.client_env() if self.socket else self.env
        proc = subprocess.Popen(atspi.as_user(self.user, args), env=dict(base, **(env or {})),
                                cwd=self.home, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)
        return proc

    def run(self, args, input=None, timeout=TOOL_TIMEOUT):
        return subprocess.run(atspi.as_user(self.user, args), env=self.client_env(), cwd=self.home,
                              input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)

    def log(self, name):
        try:
            with open(os.path.join(self.home, name), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def start(self):
        self.bus = atspi.SessionBus(self.env, self.user)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.start_compositor()
        found = wait_until(
            lambda: self.compositor.poll() is not None or self.find_socket(),
            STARTUP_TIMEOUT)
        if self.compositor.poll() is not None or not found:
            return False
        self.socket = os.path.join(self.runtime, self.find_socket())
        return True

    def find_socket(self):
        names = [os.path.basename(p) for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                 if not p.endswith(".lock")]
        return names[0] if names else None

    def client_env(self, **extra):
        return dict(self.env, WAYLAND_DISPLAY=self.socket, **extra)

    def start_slatewick(self, settings):
        """Slatewick with settings in a home of its own; returns its process."""
        home = os.path.join(self.home, "slatewick-%d" % len(self._procs))
        config = os.path.join(home, ".config")
        os.makedirs(config)
        self.settings_path = os.path.join(config, "Quorrin.conf")
        with open(self.settings_path, "wb") as f:
            f.write(ini_bytes(settings))
        self._own(home, config, self.settings_path)
        env = dict(self.client_env(HOME=home, XDG_CONFIG_HOME=config,
                                   XDG_CACHE_HOME=os.path.join(home, ".cache")),
                   **atspi.accessible_env(self.bus))
        env.update(self.slatewick_env())
        self.slatewick_run_env = env
        self.slatewick_log = "slatewick-%d.log" % len(self._procs)
        log = self.log_file(self.slatewick_log)
        proc = subprocess.Popen(atspi.as_user(self.user, [binary_path()]), env=env,
                                cwd=home, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)
        return proc

    def slatewick_env(self):
        return {}

    def slatewick_command(self, *args):
        """Runs Slatewick again with args, as the one started last was run, to its end:
        (exit code, its standard error)."""
        result = subprocess.run(atspi.as_user(self.user, [binary_path()] + list(args)),
                                env=self.slatewick_run_env, cwd=self.home, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=STARTUP_TIMEOUT)
        return result.returncode, result.stderr.decode(errors="replace")

    def plug_keyboard(self):
        """Makes sure the seat has a keyboard before a client starts, as a user's seat has: a
        client learns of a keyboard plugged in later only after a round trip of its own.
        Compositors that start with one have nothing to do."""

    def keys(self, *combinations):
        """Types key combinations ("ctrl+v", "space") on the seat's keyboard, in order; False
        where the compositor lets no program type."""
        return False

    def stacking_order(self):
        """Window names from the bottom up, where the compositor tells them; else None."""
        return None

    def title_bar(self, title):
        """("compositor" or "program", the buttons beside close) for the window named title."""
        raise NotImplementedError

    def reader(self, proc):
        return atspi.ScreenReader(self.bus, proc.pid)

    def copy(self, text):
        """Another program puts text on the clipboard and keeps serving it."""
        return self.popen(["wl-copy", "--foreground", "--type", "text/plain;charset=utf-8", text],
                          "wl-copy.log")

    def offer(self, formats):
        """Another program (OWNER) holds the clipboard with formats {MIME: TEXT}; returns once it
        does."""
        proc = subprocess.Popen(
            atspi.as_user(self.user, [atspi.SYSTEM_PYTHON, "-c", OWNER] +
                          [part for item in formats.items() for part in item]),
            env=self.client_env(), cwd=self.home, stdout=subprocess.PIPE,
            stderr=self.log_file("owner.log"), stdin=subprocess.DEVNULL, start_new_session=True)
        self._procs.append(proc)
        ready, _, _ = select.select([proc.stdout], [], [], TOOL_TIMEOUT)
        if not ready or proc.stdout.readline().strip() != b"owning":
            raise AssertionError("the owner did not take the clipboard: %s" % self.log("owner.log"))
        return proc

    def change_clipboard(self, times):
        """Another program (CHANGER) changes the clipboard times in a row; returns once the
        compositor has handled them all."""
        result = self.run([atspi.SYSTEM_PYTHON, "-c", CHANGER, str(times)], timeout=60)
        if result.returncode != 0:
            raise AssertionError("the changes failed: %s" % result.stderr.decode(errors="replace"))

    def paste(self):
        """What another program pastes: the clipboard's text, or None when it holds none."""
        result = self.run(["wl-paste", "--no-newline", "--type", "text"])
        return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None

    def describe(self):
        return "compositor %s:\n%s\nslatewick:\n%s\nwl-copy:\n%s\nsession bus:\n%s" % (
            "ended" if self.compositor and self.compositor.poll() is not None else "runs",
            self.log("compositor.log")[-3000:], self.log(getattr(self, "slatewick_log", ""))[-3000:],
            self.log("wl-copy.log")[-1000:], self.bus.log() if self.bus else "")

    def stop(self):
        for proc in reversed(self._procs):
            kill(proc)
        if self.bus is not None:
            self.bus.stop()
        for log in self._logs:
            log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Sway(Session):
    """sway 1.7 headless, with its default settings but for the output; no XWayland."""

    name = "sway"
    tools = ("sway", "swaymsg", "weston-simple-shm", "wtype")

    def start_compositor(self):
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n")
        self.compositor = self.popen(["sway", "-c", config], "compositor.log",
                                     env={"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                                          "WLR_LIBINPUT_NO_DEVICES": "1"})

    def swaymsg(self, *args):
        sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
        result = self.run(["swaymsg", "-s", sockets[0]] + list(args))
        if result.returncode != 0:
            raise AssertionError("swaymsg %s: %s" % (args, result.stdout + result.stderr))
        return result.stdout

    def windows(self):
        """[(name, focused)] of the windows, bottom to top of each workspace's floating stack."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") is not None:
                found.append((node["name"], node.get("focused", False)))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def focused(self, reader=None):
        return next((name for name, focused in self.windows() if focused), None)

    def stacking_order(self):
        return [name for name, _ in self.windows()]

    def title_bar(self, title):
        """Who draws the window's title bar, and with which buttons."""
        found = []

        def walk(node):
            if node.get("name") == title:
                found.append(node.get("border"))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.swaymsg("-t", "get_tree")))
        # sway's own title bars carry no buttons at all.
        return ("program", None) if found == ["csd"] else ("compositor", ())

    def activate(self, title):
        self.swaymsg('[title="^%s$"] focus' % re.escape(title))

    def plug_keyboard(self):
        """Gives the seat a keyboard for good, as a user's own: headless, it has none, and a
        client learns of one only after a round trip, so the first keys of a keyboard that comes
        and goes would reach no client."""
        # wtype writes its keymap to /tmp, which may be root's alone: it runs as the test's own
        # user.
        if not any(getattr(p, "keyboard", False) for p in self._procs):
            sleeper = subprocess.Popen(["wtype", "-s", "86400000"], env=self.client_env(),
                                       stdout=self.log_file("wtype.log"), stderr=subprocess.STDOUT,
                                       start_new_session=True)
            sleeper.keyboard = True
            self._procs.append(sleeper)
            if not wait_until(lambda: any(device.get("type") == "keyboard" for device in
                                          json.loads(self.swaymsg("-t", "get_inputs"))),
                              TOOL_TIMEOUT):
                raise AssertionError("wtype gave the seat no keyboard: %s" % self.log("wtype.log"))

    def keys(self, *combinations):
        self.plug_keyboard()
        for combination in combinations:
            *modifiers, key = combination.split("+")
            args = ["wtype"]
            for modifier in modifiers:
                args += ["-M", modifier]
            args += ["-k", key]
            for modifier in reversed(modifiers):
                args += ["-m", modifier]
            result = subprocess.run(args, env=self.client_env(), stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
            if result.returncode != 0:
                raise AssertionError("wtype %s: %s" % (combination, result.stdout))
        return True


class KWin(Session):
    """KWin 5.27 on a virtual framebuffer, drawn with QPainter; no XWayland."""

    name = "kwin"
    tools = ("kwin_wayland", "dbus-send", "weston-flower")

    def start_compositor(self):
        # The package's binary carries a file capability that these containers refuse to run;
        # a copy has none. KWin finds its plugins by the program's name, so the copy keeps it.
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder)
        binary = os.path.join(folder, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        self._own(folder, binary)
        self.compositor = self.popen(
            [binary, "--virtual", "--width", "1280", "--height", "800", "--socket",
             "wayland-kwin", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"],
            "compositor.log", env={"KWIN_COMPOSE": "Q", "QT_QPA_PLATFORM": "wayland-org.kde.kwin.qpa",
                                   "QT_LOGGING_RULES": "kwin_scripting.debug=true",
                                   # fake input, for keys, to every program
                                   "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})

    def start(self):
        if not super().start():
            return False
        # Scripts go through KWin's name on the session bus, which it takes after its socket.
        owner = lambda: b"true" in self.run([  # noqa: E731
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
            "string:org.kde.KWin"]).stdout
        return bool(wait_until(owner, STARTUP_TIMEOUT, interval=0.2))

    def script(self, body):
        """Runs a KWin script; returns the lines it printed."""
        self._scripts = getattr(self, "_scripts", 0) + 1
        tag = "slatewick-%d" % self._scripts
        path = os.path.join(self.home, tag + ".js")
        with open(path, "w") as f:
            f.write("function say(text) { print('%s ' + text); }\n%s\n" % (tag, body))
        self._own(path)
        dbus = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin"]
        loaded = self.run(dbus + ["/Scripting", "org.kde.kwin.Scripting.loadScript",
                                  "string:" + path, "string:" + tag])
        number = re.search(rb"int32 (-?\d+)", loaded.stdout)
        if loaded.returncode != 0 or not number or int(number.group(1)) < 0:
            raise AssertionError("KWin refused a script: %s" % (loaded.stdout + loaded.stderr))
        self.run(dbus + ["/Scripting", "org.kde.kwin.Scripting.start"])
        prefix = tag + " "
        lines = lambda: [line.split(prefix, 1)[1] for line in self.log("compositor.log").splitlines()
                         if prefix in line]  # noqa: E731
        wait_until(lines, TOOL_TIMEOUT)
        self.run(dbus + ["/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:" + tag])
        return lines()

    def keys(self, *combinations):
        for combination in combinations:
            codes = [str(KEY_CODES[key]) for key in combination.split("+")]
            result = self.run([atspi.SYSTEM_PYTHON, "-c", FAKE_KEYS] + codes)
            if result.returncode != 0:
                raise AssertionError("fake input %s: %s" % (combination, result.stderr))
        return True

    def windows(self):
        lines = self.script("for (const c of workspace.clientList()) "
                            "say((c == workspace.activeClient ? '1' : '0') + c.caption);"
                            "say('.');")
        return [(line[1:], line[0] == "1") for line in lines if line != "."]

    def focused(self, reader=None):
        return next((name for name, focused in self.windows() if focused), None)

    def title_bar(self, title):
        lines = self.script("for (const c of workspace.clientList()) if (c.caption == %s) "
                            "say((c.noBorder ? 'program ' : 'compositor ') + "
                            "(c.minimizable ? 'minimize ' : '') + "
                            "(c.maximizable ? 'maximize' : ''));" % json.dumps(title))
        if len(lines) != 1:
            raise AssertionError("KWin has no single window %r: %s" % (title, lines))
        who, *buttons = lines[0].split()
        return who, tuple(buttons)

    def activate(self, title):
        lines = self.script("for (const c of workspace.clientList()) "
                            "if (c.caption == %s) workspace.activeClient = c;"
                            "say(workspace.activeClient.caption);" % json.dumps(title))
        if lines != [title]:
            raise AssertionError("KWin did not activate %r: %s" % (title, lines))


class Mutter(Session):
    """GNOME's mutter 43 headless on a virtual monitor, with its XWayland.

    XWayland keeps its lock files in /tmp, which only root may write on these machines: the
    session runs as the test's own user."""

    name = "mutter"
    tools = ("mutter", "Xwayland", "xdotool", "weston-flower")
    as_nobody = False

    def start_compositor(self):
        # mutter starts XWayland only in a writable /tmp/.X11-unix, which a desktop makes at boot
        # and a private /tmp lacks.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        self.compositor = self.popen(
            ["mutter", "--headless", "--wayland", "--wayland-display", "wayland-mutter",
             "--virtual-monitor", "1280x800"], "compositor.log",
            env={"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME"})

    def start(self):
        if not super().start():
            return False
        display = wait_until(self.x11_display, STARTUP_TIMEOUT)
        if display:
            self.env["DISPLAY"] = display
            auth = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
            if auth:
                self.env["XAUTHORITY"] = auth[0]
        return bool(self.start_compositor_input())

    def start_compositor_input(self):
        # A headless mutter has a seat without a keyboard, and a program without one gets no
        # clipboard: a remote-desktop session of the screen-sharing kind adds a virtual keyboard.
        # Seen once on a loaded machine: the helper ended early, so a second one is tried; what
        # each says on stderr is in the report of a session that does not start.
        for _ in range(2):
            self.keyboard = subprocess.Popen(
                [atspi.SYSTEM_PYTHON, "-c", REMOTE_KEYBOARD], env=self.env, stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=self.log_file("keyboard.log"),
                start_new_session=True)
            self._procs.append(self.keyboard)
            ready, _, _ = select.select([self.keyboard.stdout], [], [], STARTUP_TIMEOUT)
            if ready and self.keyboard.stdout.readline().strip() == b"ready":
                return True
            kill(self.keyboard)
        return False

    def key(self, *codes):
        """Types evdev key codes on the seat's keyboard, in order."""
        for code in codes:
            self.keyboard.stdin.write(b"%d\n" % code)
            self.keyboard.stdin.flush()
            ready, _, _ = select.select([self.keyboard.stdout], [], [], TOOL_TIMEOUT)
            if not ready or self.keyboard.stdout.readline().strip() != b"done":
                raise AssertionError("the remote keyboard did not type %d" % code)

    def focused(self, reader=None):
        """The name of Slatewick's window that has the focus, else "another program"."""
        names = reader.active_windows() if reader else []
        return names[0] if names else "another program"

    def activate(self, title):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name",
                           "^%s$" % re.escape(title), "windowactivate"])
        if result.returncode != 0:
            raise AssertionError("xdotool could not activate %r: %s" % (title, result.stderr))

    def title_bar(self, title):
        # Only the mapped window: Qt's hidden client leader window carries the same name. Under
        # load XWayland may map it a moment after the program says it is shown.
        def mapped():
            return self.run(["xdotool", "search", "--onlyvisible", "--name",
                             "^%s$" % re.escape(title)]).stdout.split()

        window = wait_until(mapped, STARTUP_TIMEOUT)
        if not window:
            raise AssertionError("no window named %r is mapped on XWayland" % title)
        result = self.run(["xprop", "-id", window[0].decode(), "_NET_FRAME_EXTENTS",
                           "_NET_WM_ALLOWED_ACTIONS"]).stdout.decode()
        extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+)", result)
        buttons = tuple(name for name, atom in (("minimize", "_NET_WM_ACTION_MINIMIZE"),
                                                ("maximize", "_NET_WM_ACTION_MAXIMIZE_HORZ"))
                        if atom in result)
        return ("compositor" if extents and int(extents.group(3)) > 0 else "program"), buttons

    def copy_through_x11(self, text, attempts=3):
        """An X11 program on XWayland puts text on the clipboard and keeps serving it; returns once
        a Wayland program pastes it (mutter hands it over), or False. On a loaded machine mutter
        now and then never hands over a selection taken just after XWayland came up: then the
        owner is ended and the text put there again."""
        path = os.path.join(self.home, "copied.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        for _ in range(attempts):
            owner = self.popen(["xclip", "-quiet", "-selection", "clipboard", "-i", path],
                               "xclip.log")
            if wait_until(lambda: self.paste() == text, TOOL_TIMEOUT):
                return True
            kill(owner)
        return False

    def describe(self):
        return "%s\nxclip:\n%s\nremote keyboard:\n%s" % (
            super().describe(), self.log("xclip.log")[-1000:], self.log("keyboard.log")[-1000:])

    def x11_display(self):
        match = re.search(r"Using public X11 display (:\d+)", self.log("compositor.log"))
        return match.group(1) if match else None
