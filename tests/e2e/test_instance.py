"""The command line and the single instance per session, as users and desktop shortcuts meet it.

--help, --version and a wrong option end at once without a window; a second start brings the
running window forward and ends with 0; `slatewick --copy N` has the running Slatewick copy a slot
as a click would. Each of the second-start tests runs twice: over a session bus of its own, and
without one (the local socket in the runtime folder); and an instance with a bus and one without
find each other.
"""

import ctypes
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from atspi import ScreenReader, SessionBus, accessible_env
from layout import Layout
from program import MAIN_TITLE, Slatewick, binary_path, editor_title
from settingsfile import ini_bytes
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill
from weston import WestonCase

COMMAND_TIMEOUT = 20


class Run(Slatewick):
    """An instance of the program with command-line arguments."""

    def __init__(self, xserver, binary, settings=None, args=(), **extra_env):
        super().__init__(xserver, binary, settings)
        self.args = list(args)
        self.env.update(extra_env)

    def start(self, wait=True):
        self.proc = subprocess.Popen([self.binary] + self.args, env=self.env, cwd=self.home,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        if wait:
            self.window = self.wait_window(MAIN_TITLE, STARTUP_TIMEOUT)
        return self

    def command(self, *args, env=None):
        """Runs the program again to its end in this instance's session: (exit code, stdout,
        stderr)."""
        try:
            result = subprocess.run([self.binary] + list(args), env=env or self.env, cwd=self.home,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=COMMAND_TIMEOUT)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("slatewick %s did not end within %ss" % (
                " ".join(args), COMMAND_TIMEOUT)) from error
        err = result.stderr.decode(errors="replace")
        if re.search(r"AddressSanitizer|LeakSanitizer|runtime error:", err):
            raise AssertionError("slatewick %s reported:\n%s" % (" ".join(args), err[-4000:]))
        return result.returncode, result.stdout.decode(), err


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]


class StartupMessages:
    """Listens on the root window for startup-notification messages, as a task bar does."""

    def __init__(self, display):
        xlib = self.xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open display " + display)
        self.begin = xlib.XInternAtom(self.dpy, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = xlib.XInternAtom(self.dpy, b"_NET_STARTUP_INFO", 0)
        xlib.XSelectInput(self.dpy, xlib.XDefaultRootWindow(self.dpy), 1 << 22)  # PropertyChange
        xlib.XSync(self.dpy, 0)

    def close(self):
        self.xlib.XCloseDisplay(self.dpy)

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """The first whole message that comes within timeout, or None."""
        pending = b""
        event = ClientMessage()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.xlib.XPending(self.dpy):
                self.xlib.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type != 33 or event.message_type not in (self.begin, self.more):
                    continue
                if event.message_type == self.begin:
                    pending = b""
                chunk = bytes(event.data)[:20]
                pending += chunk.split(b"\0")[0]
                if b"\0" in chunk:
                    return pending.decode()
            time.sleep(0.02)
        return None


class CommandLine(E2ETestCase):
    def run_once(self, *args, display=True, **extra_env):
        app = Run(self.xserver, binary_path())
        self.addCleanup(app.stop)
        env = dict(app.env, **extra_env)
        if not display:
            env.pop("DISPLAY")
        return app.command(*args, env=env)

    HELP_LANGUAGES = (
        # environment; the first two lines of --help; how the lines of -h and --copy start
        ({"LANG": "en_GB.UTF-8"}, "Usage: slatewick [options]",
         "Eight texts on eight buttons, one click to the clipboard.", "Displays help",
         "Put the text of button N"),
        ({"LANG": "de_DE.UTF-8"}, "Aufruf: slatewick [Optionen]",
         "Acht Texte auf acht Schaltflächen, ein Klick bis in die Zwischenablage.", "Zeigt ",
         "Legt den Text der Schaltfläche N"),
        ({"LANG": "de_AT.UTF-8"}, "Aufruf: slatewick [Optionen]", "Acht Texte", "Zeigt ",
         "Legt den Text"),
        ({"LANG": "fr_FR.UTF-8"}, "Utilisation\u00a0: slatewick [options]",
         "Huit textes sur huit boutons, un clic vers le presse-papiers.", "Affiche",
         "Place le texte du bouton N"),
        # The first language of the user's list that the program has decides.
        ({"LANG": "en_US.UTF-8", "LANGUAGE": "sv:fr_CA:de"}, "Utilisation\u00a0: slatewick [options]",
         "Huit textes", "Affiche", "Place le texte"),
    )

    def test_help_in_the_users_language_names_the_program(self):
        for env, usage, description, help_line, copy_line in self.HELP_LANGUAGES:
            with self.subTest(env=env):
                # The binary is called by its full path; the usage names the program alone.
                code, out, err = self.run_once("--help", display=False, LC_ALL="", **env)
                self.assertEqual(code, 0, err)
                lines = out.splitlines()
                # Qt's French writes a plain space before its colon, ours a non-breaking one.
                self.assertEqual(lines[0].replace(" :", "\u00a0:"), usage)
                self.assertTrue(lines[1].startswith(description), lines[1])
                self.assertRegex(out, r"\n  -h, --help +%s" % re.escape(help_line))
                self.assertRegex(out, r"\n  --copy <N> +%s" % re.escape(copy_line))

    def test_help_and_version_print_and_end_without_a_display(self):
        for args, expected in ((["--help"], "--copy <N>"), (["-h"], "--version"),
                               (["--version"], "Slatewick 1.00\n"), (["-v"], "Slatewick 1.00\n"),
                               # Qt's own options may stand beside them.
                               (["-platform", "xcb", "--version"], "Slatewick 1.00\n")):
            with self.subTest(args=args):
                code, out, err = self.run_once(*args, display=False)
                self.assertEqual(code, 0, err)
                self.assertIn(expected, out)
        self.assertEqual(self.windows(MAIN_TITLE), [])

    def test_help_all_lists_qt_options(self):
        code, out, err = self.run_once("--help-all")
        self.assertEqual(code, 0, err)
        self.assertIn("--platform", out)
        self.assertIn("--copy <N>", out)
        self.assertEqual(self.windows(MAIN_TITLE), [])

    def test_wrong_command_lines_say_what_is_wrong(self):
        # An unknown option may be one of Qt's, which only the window system's start knows; a wrong
        # value of the program's own options is said without a display.
        for args, words, anywhere in ((["--bogus"], "Unknown option 'bogus'", False),
                                      (["--copy"], "Missing value after '--copy'", False),
                                      (["--copy", "0"], "from 1 to 8, not \"0\"", True),
                                      (["--copy", "9"], "from 1 to 8, not \"9\"", True),
                                      (["--copy", "two"], "from 1 to 8, not \"two\"", True),
                                      (["--paste", "9"], "from 1 to 8, not \"9\"", True),
                                      (["stray"], "unexpected argument \"stray\"", True)):
            for display in (True, False) if anywhere else (True,):
                with self.subTest(args=args, display=display):
                    code, out, err = self.run_once(*args, display=display)
                    self.assertEqual(code, 1, out + err)
                    self.assertIn(words, err)
        self.assertEqual(self.windows(MAIN_TITLE), [])

    def test_qt_options_reach_qt(self):
        # -display names the X server where no DISPLAY is set.
        app = Run(self.xserver, binary_path(), args=["-display", self.xserver.display])
        del app.env["DISPLAY"]
        self.addCleanup(app.stop)
        app.start()
        self.assertEqual(self.geometry(app.window)[2:], Layout.CLIENT_SIZE)


class SecondStart:
    """The tests of a second start; the subclasses choose the channel."""

    window_manager = True
    bus = None

    def start_primary(self, settings=None, args=(), wait=True, prepare=None):
        """The primary instance over this class's channel; prepare, if given, is called with it
        before it starts."""
        extra = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address} if self.bus else {}
        app = Run(self.xserver, binary_path(), settings, args, **extra)
        self.addCleanup(self._stop_and_check, app)
        if prepare:
            prepare(app)
        app.start(wait=wait)
        self.assertEqual(self.channel_files(app), self.expected_channel_files)
        return app

    def channel_files(self, app):
        runtime = app.env["XDG_RUNTIME_DIR"]
        return sorted(name for name in os.listdir(runtime) if name.startswith("io.github"))

    def active_window(self):
        result = self.xserver.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout.split()[0]) if result.returncode == 0 else None

    def top_window(self):
        out = self.xserver.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).stdout.decode()
        return int(out.rsplit(",", 1)[-1].split()[-1], 16)

    def other_window(self, over):
        """Another program's window over the given one, with the focus."""
        x, y, _, _ = self.geometry(over)
        other = self.xserver.spawn(["xmessage", "-geometry", "400x400+%d+%d" % (x, y), "other"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = self.find_window("xmessage")
        self.focus(window)
        self.wait_until(lambda: self.top_window() == window, message="xmessage on top")
        return other, window

    def test_second_start_brings_the_window_forward_and_ends(self):
        app = self.start_primary({"0": "alpha"})
        _, other = self.other_window(app.window)
        self.assertEqual(self.active_window(), other)

        code, out, err = app.command()
        self.assertEqual(code, 0, out + err)
        self.wait_until(lambda: self.active_window() == app.window, message="Slatewick active")
        self.wait_until(lambda: self.top_window() == app.window, message="Slatewick on top")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])
        self.assertTrue(app.alive())

    def test_second_start_with_the_editor_open_brings_the_editor(self):
        app = self.start_primary({"0": "alpha"})
        self.click(app.window, *Layout.slot(4))
        editor = app.editor(4)
        self.other_window(app.window)
        code, out, err = app.command()
        self.assertEqual(code, 0, out + err)
        self.wait_until(lambda: self.active_window() == editor, message="the editor active")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])

    def test_second_start_ends_the_launchers_startup_notification(self):
        app = self.start_primary({"0": "alpha"})
        listener = StartupMessages(self.xserver.display)
        self.addCleanup(listener.close)
        env = dict(app.env, DESKTOP_STARTUP_ID='menu/42 "x"\\y_TIME1234')
        self.assertEqual(app.command(env=env)[0], 0)
        self.assertEqual(listener.wait(), 'remove: ID=menu/42\\ \\"x\\"\\\\y_TIME1234')

    def test_a_later_start_reaches_no_display(self):
        # The request travels over the channel alone: the running window copies, comes forward
        # and ends the launcher's startup notification.
        app = self.start_primary({"0": "alpha", "2": "gamma"})
        listener = StartupMessages(self.xserver.display)
        self.addCleanup(listener.close)
        env = {k: v for k, v in app.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.assertEqual(app.command("--copy", "3", env=env), (0, "", ""))
        self.assertEqual(self.read_clipboard(), b"gamma")
        # Its messages are in the user's language all the same.
        code, _, err = app.command("--copy", "2", env=dict(env, LC_ALL="de_DE.UTF-8"))
        self.assertEqual(code, 1)
        self.assertIn("Schaltfläche 2 ist leer", err)
        self.assertEqual(app.command(env=dict(env, DESKTOP_STARTUP_ID="menu/7_TIME99")),
                         (0, "", ""))
        self.assertEqual(listener.wait(), "remove: ID=menu/7_TIME99")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])

    def test_help_all_is_answered_by_the_later_start(self):
        app = self.start_primary({"0": "alpha"})
        code, out, err = app.command("--help-all")
        self.assertEqual(code, 0, err)
        self.assertIn("--platform", out)
        self.assertIn("--copy <N>", out)

    def test_copy_through_the_running_one(self):
        app = self.start_primary({"0": "alpha", "2": "gamma"})
        stored = app.settings_bytes()
        holder = self.own_clipboard(b"before")
        code, out, err = app.command("--copy", "3")
        self.assertEqual((code, out, err), (0, "", ""))
        # The command has ended; the running window owns the text.
        self.assertEqual(self.read_clipboard(), b"gamma")
        self.assertIsNotNone(holder.wait(DEFAULT_TIMEOUT))
        self.assertEqual(app.command("--copy", "1")[0], 0)
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertEqual(app.command()[0], 0)
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])
        # Nothing of this goes to the settings file.
        self.assertEqual(app.settings_bytes(), stored)

    def test_copy_of_an_empty_slot_leaves_the_clipboard(self):
        app = self.start_primary({"0": "alpha", "1": ""})
        holder = self.own_clipboard(b"before")
        for number in ("2", "8"):
            with self.subTest(button=number):
                code, out, err = app.command("--copy", number)
                self.assertEqual(code, 1)
                self.assertIn("button %s is empty" % number, err)
        # No editor opened for the empty slot, and the other program still owns the clipboard.
        self.assertEqual(self.windows(editor_title(1)), [])
        self.assertIsNone(holder.poll())
        self.assertEqual(self.read_clipboard(), b"before")

    def test_copy_is_refused_while_a_modal_window_is_open(self):
        for name, opener in (("editor", lambda app: self.click(app.window, *Layout.slot(4))),
                             ("about", lambda app: self.click(app.window, *Layout.ABOUT))):
            with self.subTest(window=name):
                app = self.start_primary({"0": "alpha"})
                holder = self.own_clipboard(b"before")
                before = set(app.visible_windows())
                opener(app)
                opened = self.wait_until(
                    lambda: [w for w in app.visible_windows() if w not in before],
                    message="the %s window" % name)[0]
                code, out, err = app.command("--copy", "1")
                self.assertEqual(code, 1)
                self.assertIn("close the editor or the about window", err)
                self.assertIsNone(holder.poll())
                self.assertEqual(self.read_clipboard(), b"before")
                # Once it is closed, the same command copies.
                self.close_window(opened)
                self.wait_until(lambda: opened not in app.visible_windows(),
                                message="the %s window closed" % name)
                self.assertEqual(app.command("--copy", "1")[0], 0)
                self.assertEqual(self.read_clipboard(), b"alpha")
                self._stop_and_check(app)

    def test_copy_without_a_running_one_starts_it(self):
        app = self.start_primary({"0": "alpha", "3": "delta"}, args=["--copy", "4"])
        self.wait_until(lambda: self.read_clipboard() == b"delta", message="slot 4 copied")
        self.assertTrue(app.alive())
        # That instance is primary now and answers the next command, which ends at once.
        code, out, err = app.command("--copy", "1")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])

    def test_a_primary_that_does_not_answer_is_named_within_seconds(self):
        app = self.start_primary({"0": "alpha"})
        os.kill(app.proc.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, app.proc.pid, signal.SIGCONT)
        # The command's timeout is far below the 40 s that the waits added up to once.
        for args in ([], ["--copy", "1"]):
            with self.subTest(args=args):
                code, out, err = app.command(*args)
                self.assertEqual(code, 1, out + err)
                self.assertIn("another Slatewick is running but does not answer", err)
        os.kill(app.proc.pid, signal.SIGCONT)
        self.assertEqual(app.command("--copy", "1")[0], 0)
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])

    def test_a_lock_that_names_another_host_or_none_is_taken_over(self):
        # The runtime folder is this machine's own: such a lock's instance is gone.
        for content in (b"4242\nslatewick\nsome-other-host\n", b""):
            with self.subTest(lock=content):
                def leave_lock(app):
                    path = os.path.join(app.env["XDG_RUNTIME_DIR"],
                                        "io.github.slatewick.Slatewick.lock")
                    with open(path, "wb") as f:
                        f.write(content)

                app = self.start_primary({"0": "alpha"}, prepare=leave_lock)
                self.assertEqual(app.command("--copy", "1")[0], 0)
                self.assertEqual(self.read_clipboard(), b"alpha")
                self.assertEqual(self.windows(MAIN_TITLE), [app.window])
                self._stop_and_check(app)

    def test_a_primary_that_ended_leaves_its_place_free(self):
        app = self.start_primary({"0": "alpha"})
        app.proc.kill()
        app.wait_exit()
        app.start()
        self.assertTrue(app.alive())
        self.assertEqual(app.command("--copy", "1")[0], 0)
        self.assertEqual(self.read_clipboard(), b"alpha")


class OwnSessionBus:
    """A session bus of the test class's own."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus = SessionBus(cls.xserver.env())

    @classmethod
    def tearDownClass(cls):
        if cls.bus:
            cls.bus.stop()
        super().tearDownClass()


class OverSessionBus(OwnSessionBus, SecondStart, E2ETestCase):
    # The socket too, for secondary instances that have no bus.
    expected_channel_files = ["io.github.slatewick.Slatewick", "io.github.slatewick.Slatewick.lock"]

    def gdbus(self, app, method, *args):
        env = dict(app.env, DBUS_SESSION_BUS_ADDRESS=self.bus.address)
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "io.github.slatewick.Slatewick",
             "--object-path", "/io/github/slatewick/Slatewick",
             "--method", "org.freedesktop.Application." + method] + list(args),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=COMMAND_TIMEOUT)
        return result.returncode, result.stderr.decode()

    def test_the_freedesktop_interface_answers(self):
        # The calls a desktop makes for a D-Bus activatable entry and its actions.
        app = self.start_primary({"0": "alpha", "2": "gamma"})
        self.assertEqual(self.gdbus(app, "Activate", "{'activation-token': <'none'>}"), (0, ""))
        self.assertEqual(self.gdbus(app, "ActivateAction", "copy", "[<3>]", "{}"), (0, ""))
        self.assertEqual(self.read_clipboard(), b"gamma")
        long_token = "{'activation-token': <'%s'>}" % ("t" * 5000)
        for args, error in (((["copy", "[<2>]", "{}"]), "Error.Empty"),
                            ((["copy", "[<9>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[<'1'>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[]", "{}"]), "InvalidArgs"),
                            # Integers in range only, of whatever width; no wrapping or rounding.
                            ((["copy", "[<uint64 4294967298>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[<int64 4294967298>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[<1.6>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[<true>]", "{}"]), "InvalidArgs"),
                            ((["copy", "[<b'2'>]", "{}"]), "InvalidArgs"),
                            ((["cut", "[<1>]", "{}"]), "NotSupported"),
                            # Past the bound of a request, whatever it asks.
                            ((["x" * 5000, "[<1>]", "{}"]), "at most 4096 bytes"),
                            ((["copy", "[<1>]", long_token]), "at most 4096 bytes")):
            with self.subTest(args=[arg[:40] for arg in args]):
                code, err = self.gdbus(app, "ActivateAction", *args)
                self.assertNotEqual(code, 0)
                self.assertIn(error, err)
        self.assertEqual(self.read_clipboard(), b"gamma")
        # An integer of another width names the slot as well.
        self.assertEqual(self.gdbus(app, "ActivateAction", "copy", "[<byte 1>]", "{}"), (0, ""))
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertTrue(app.alive())


class OverLocalSocket(SecondStart, E2ETestCase):
    expected_channel_files = ["io.github.slatewick.Slatewick", "io.github.slatewick.Slatewick.lock"]

    def ask(self, app, data):
        """Sends data on the socket as a secondary instance would; the answer, b"" when cut off."""
        path = os.path.join(app.env["XDG_RUNTIME_DIR"], "io.github.slatewick.Slatewick")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
            peer.settimeout(COMMAND_TIMEOUT)
            peer.connect(path)
            try:
                peer.sendall(data)
            except BrokenPipeError:
                return b""
            answer = b""
            while not answer.endswith(b"\n"):
                try:
                    chunk = peer.recv(4096)
                except ConnectionResetError:
                    return answer
                if not chunk:
                    break
                answer += chunk
            return answer

    def test_requests_it_does_not_understand_change_nothing(self):
        app = self.start_primary({"0": "alpha", "2": "gamma"})
        holder = self.own_clipboard(b"before")
        for data, answer in ((b'{"request": "copy", "slot": 9}\n', b'"answer":"failed"'),
                             (b'{"request": "copy", "slot": "3"}\n', b'"answer":"failed"'),
                             # Integers in range only: no rounding, no wrapping.
                             (b'{"request": "copy", "slot": 1.6}\n', b'"answer":"failed"'),
                             (b'{"request": "copy", "slot": 4294967298}\n', b'"answer":"failed"'),
                             (b'{"request": "copy"}\n', b'"answer":"failed"'),
                             (b'{"request": "cut", "slot": 3}\n', b'"answer":"failed"'),
                             (b'not json\n', b'"answer":"failed"'),
                             (self.request_of(4097), b'at most 4096 bytes'),
                             (b"x" * 100000, b"")):
            with self.subTest(data=data[:40]):
                self.assertIn(answer, self.ask(app, data))
        self.assertIsNone(holder.poll())
        self.assertEqual(self.ask(app, b'{"request": "copy", "slot": 3}\n'),
                         b'{"answer":"done"}\n')
        self.assertEqual(self.read_clipboard(), b"gamma")
        self.assertEqual(self.ask(app, self.request_of(4096, slot=1)), b'{"answer":"done"}\n')
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertTrue(app.alive())

    @staticmethod
    def request_of(size, slot=3):
        """A well-formed copy request of size bytes, its newline included."""
        base = {"request": "copy", "slot": slot, "desktop-startup-id": ""}
        padding = size - len(json.dumps(base).encode() + b"\n")
        return json.dumps(dict(base, **{"desktop-startup-id": "x" * padding})).encode() + b"\n"

    def test_a_flood_of_connections_past_the_descriptor_limit_leaves_it_listening(self):
        # Many more connections held than the primary instance has descriptors left for, as a
        # hostile neighbour would hold them, then let go: first with more descriptors left than
        # it holds connections, then with fewer, so that it runs out of them and hundreds of
        # connections that are gone wait in the queue before the command's.
        app = self.start_primary({"0": "alpha"})
        fd_folder = "/proc/%d/fd" % app.proc.pid
        path = os.path.join(app.env["XDG_RUNTIME_DIR"], "io.github.slatewick.Slatewick")
        base = len(os.listdir(fd_folder))
        for spare, count, held_open in ((48, 4 * 48, 16), (8, 600, 8)):
            with self.subTest(spare=spare):
                limit = base + spare
                resource.prlimit(app.proc.pid, resource.RLIMIT_NOFILE, (limit, limit))
                held = []
                try:
                    for _ in range(count):
                        peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                        held.append(peer)
                        try:
                            # Blocking: it waits while the socket's queue is full, and a socket
                            # that is closed refuses at once.
                            peer.connect(path)
                        except (ConnectionRefusedError, FileNotFoundError):
                            pass
                    self.wait_until(lambda: len(os.listdir(fd_folder)) >= base + held_open,
                                    message="the primary instance holding connections")
                finally:
                    for peer in held:
                        peer.close()
                self.assertEqual(app.command("--copy", "1")[0], 0)
                self.assertEqual(self.read_clipboard(), b"alpha")
                self.assertLess(len(os.listdir(fd_folder)), limit)

    def test_socket_is_for_this_user_only(self):
        app = self.start_primary()
        runtime = app.env["XDG_RUNTIME_DIR"]
        socket_mode = os.stat(os.path.join(runtime, "io.github.slatewick.Slatewick")).st_mode
        self.assertEqual(socket_mode & 0o077, 0)
        self.assertEqual(os.stat(runtime).st_mode & 0o777, 0o700)


class AcrossChannels(OwnSessionBus, E2ETestCase):
    """An instance that has a session bus and one that has none find each other, either way
    round."""

    window_manager = False

    def test_secondaries_find_the_primary_on_either_channel(self):
        with_bus = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        for first_has_bus in (True, False):
            with self.subTest(first="with a bus" if first_has_bus else "without a bus"):
                app = Run(self.xserver, binary_path(), {"0": "alpha"},
                          **(with_bus if first_has_bus else {}))
                self.addCleanup(self._stop_and_check, app)
                app.start()
                other = dict(app.env, **with_bus)
                if first_has_bus:
                    del other["DBUS_SESSION_BUS_ADDRESS"]
                self.assertEqual(app.command(env=other)[0], 0)
                self.assertEqual(app.command("--copy", "1", env=other)[0], 0)
                self.assertEqual(self.read_clipboard(), b"alpha")
                self.assertEqual(self.windows(MAIN_TITLE), [app.window])
                self._stop_and_check(app)


class OnWayland(WestonCase):
    """Under weston, over the session bus. weston offers no xdg-activation, so what the window
    does with the token cannot be seen here; that a secondary instance passes it on and ends, and
    that no second window comes, can."""

    def test_second_start_and_copy_end_with_one_window(self):
        home = tempfile.mkdtemp(prefix="slatewick-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        config = os.path.join(home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "Quorrin.conf"), "wb") as f:
            f.write(ini_bytes({"0": "alpha"}))
        env = dict(self.weston.env, HOME=home, XDG_CONFIG_HOME=config,
                   WAYLAND_DISPLAY=self.weston.socket, QT_QPA_PLATFORM="wayland",
                   **accessible_env(self.bus))
        first = subprocess.Popen([binary_path()], env=env, cwd=home,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(kill, first)
        reader = ScreenReader(self.bus, first.pid)
        reader.wait_for_names(self, ["Button 1: alpha"], "the main window", timeout=30)

        for args, token, expected in (([], "launcher-token", 0), (["--copy", "1"], "", 0),
                                      (["--copy", "2"], "", 1)):
            with self.subTest(args=args):
                result = subprocess.run([binary_path()] + args,
                                        env=dict(env, XDG_ACTIVATION_TOKEN=token), cwd=home,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=COMMAND_TIMEOUT)
                self.assertEqual(result.returncode, expected, result.stderr)
        objects = reader.wait_for_names(self, ["Button 1: alpha"], "the main window")
        self.assertEqual([o for o in objects if o[0] == "frame"], [("frame", "Slatewick")])
        self.assertIsNone(first.poll())


if __name__ == "__main__":
    main()
