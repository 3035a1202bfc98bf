"""The main window on several X11 window managers: centred with its frame, held at its size and
place against forced maximized and full-screen states, closed by its close box while the editor is
open, known to task bars as Slatewick, and mapped when it starts together with the window manager."""

import os
import subprocess
import tempfile
import threading

import desktops
from atspi import ScreenReader, SessionBus, accessible_env, reader_available
from layout import Layout
from program import Slatewick, binary_path, editor_title
from testcase import E2ETestCase, main
from waiting import STARTUP_TIMEOUT, wait_until
from xserver import XServer

FORCED = {"FULLSCREEN", "MAXIMIZED_VERT", "MAXIMIZED_HORZ"}

# The states each window manager gives a window of fixed size when another program asks for them;
# it refuses the others.
GRANTED = {
    "openbox": {"fullscreen"},
    "fluxbox": {"fullscreen", "maximized"},
    "icewm": {"fullscreen"},
    "jwm": {"fullscreen"},
    "i3": {"fullscreen"},
    "xfwm4": {"fullscreen"},
    "awesome": {"maximized"},
    "metacity": set(),
    "marco": set(),
    "enlightenment": {"fullscreen", "maximized"},
}


class Desktop(desktops.DesktopTestCase):

    def outer(self, window):
        return self.xserver.outer_rect(window)

    def state_changes(self, window):
        """The list of _NET_WM_STATE values the window gets from now on, as they come."""
        watch = self.xserver.spawn(["stdbuf", "-oL", "xprop", "-spy", "-id", str(window),
                                    "_NET_WM_STATE"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        changes = []

        def read():
            for line in watch.stdout:
                changes.append(line.decode(errors="replace"))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        self.addCleanup(reader.join, 5)
        self.addCleanup(self.xserver.kill_client, watch)
        # xprop prints the value it starts with: from then on it sees every change.
        self.wait_until(lambda: changes, message="xprop to print the window's states")
        return changes

    def test_centred_with_its_frame(self):
        self.wait_centred(self.start_slatewick())

    def wait_centred(self, app):
        """Waits until the window stands in the middle of the work area with its frame."""
        area_x, area_y, area_width, area_height = self.xserver.work_area()

        def centred():
            x, y, width, height = self.outer(app.window)
            return (self.xserver.frame_extents(app.window) != (0, 0, 0, 0) and
                    abs(2 * x + width - (2 * area_x + area_width)) <= 2 and
                    abs(2 * y + height - (2 * area_y + area_height)) <= 2)

        if not wait_until(centred):
            self.fail("the outer window is not centred on %s: %s with frame %s" % (
                self.xserver.work_area(), self.outer(app.window),
                self.xserver.frame_extents(app.window)))

    def test_forced_states_are_taken_away(self):
        app = self.start_slatewick(settings={"0": "alpha"})
        window = app.window
        self.wait_centred(app)
        # Every round ends where the window first rested: a place that moves a little with every
        # request adds up.
        rest = self.outer(window)
        changes = self.state_changes(window)
        for round_, state in enumerate(("fullscreen", "fullscreen", "maximized_vert,maximized_horz")):
            with self.subTest(round=round_, state=state):
                seen = len(changes)
                self.xserver.run(["wmctrl", "-i", "-r", "0x%x" % window, "-b", "add," + state])
                # The window manager's answer first, where it grants the state: until then the
                # window is still at rest.
                name = state.split("_")[0]
                if name in GRANTED[self.desktop]:
                    # xprop reads the property when told of a change, maybe after the lock has
                    # already taken the state away again: a line of any value is the answer.
                    self.wait_until(lambda: len(changes) > seen,
                                    message="the window manager to set " + state)

                def back():
                    return (self.geometry(window)[2:] == Layout.CLIENT_SIZE and
                            not self.xserver.net_wm_state(window) & FORCED and
                            self.outer(window) == rest)

                if not wait_until(back):
                    self.fail("not back: %s, %s, outer %s (rested at %s)" % (
                        self.geometry(window), self.xserver.net_wm_state(window),
                        self.outer(window), rest))
                # At rest: a copy takes a round trip after whatever the lock asked for.
                self.own_clipboard(b"other")
                self.click(window, *Layout.slot(0))
                self.wait_until(lambda: self.read_clipboard() == b"alpha", message="copied")
                self.assertTrue(back(), (self.geometry(window), self.xserver.net_wm_state(window)))
        self.assertEqual([window], app.visible_windows())

    def test_editor_opens_inside_the_main_window(self):
        """The editor's outer corner stands one frame width inside the main window's client
        area, also right after the size lock has brought the window back from a forced state,
        when the window manager may tell the new window's frame early or late."""
        app = self.start_slatewick()
        window = app.window
        self.wait_centred(app)
        rest = self.outer(window)
        for round_ in range(3):
            with self.subTest(round=round_):
                self.xserver.run(["wmctrl", "-i", "-r", "0x%x" % window, "-b", "add,fullscreen"])
                self.wait_until(lambda: self.outer(window) == rest and
                                not self.xserver.net_wm_state(window) & FORCED,
                                message="the window back at rest")
                self.click(window, *Layout.slot(round_))
                editor = app.editor(round_)
                left, right, top, bottom = self.xserver.frame_extents(window)
                x, y = rest[:2]
                expected = (x + left + right, y + top + bottom)

                def placed():
                    return (self.xserver.frame_extents(editor) != (0, 0, 0, 0) and
                            self.outer(editor)[:2] == expected)

                if not wait_until(placed):
                    self.fail("the editor's outer corner is at %s, not %s (its frame %s)" % (
                        self.outer(editor)[:2], expected, self.xserver.frame_extents(editor)))
                self.click(editor, *Layout.EDITOR_CANCEL)
                self.window_gone(editor_title(round_))

    def test_close_box_ends_the_program_while_the_editor_is_open(self):
        app = self.start_slatewick()
        self.click(app.window, *Layout.slot(0))
        app.editor(0)
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit())

    def test_task_bars_see_slatewick(self):
        app = self.start_slatewick(settings={"0": "alpha"})
        self.assertIn('"slatewick", "Slatewick"', self.xserver.property(app.window, "WM_CLASS"))
        # Docks match the window to its desktop entry by the class.
        entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                             "io.github.slatewick.Slatewick.desktop")
        with open(entry, encoding="utf-8") as f:
            self.assertIn("\nStartupWMClass=Slatewick\n", f.read())
        # The texts still come from the store's own file.
        self.assertTrue(app.settings_path.endswith("/Quorrin.conf"))
        self.own_clipboard(b"other")
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="the stored text")


desktops.cases(Desktop, desktops.NAMES, globals())
del Desktop


class HeldShortcutsIcewm(desktops.DesktopTestCase):
    """IceWM's default keys hold Ctrl+Alt+1 to Ctrl+Alt+8 for its workspaces: every slot says so
    where the user looks, and names the command that copies it instead."""

    desktop = "icewm"

    def test_taken_shortcuts_name_the_copy_command(self):
        if not reader_available():
            self.fail("dbus-daemon, python3-gi or gir1.2-atspi-2.0 is missing: run scripts/deps.sh")
        bus = SessionBus(self.xserver.env())
        self.addCleanup(bus.stop)

        def accessible(app):
            app.env.update(accessible_env(bus))
            app.env.pop("NO_AT_BRIDGE", None)

        app = self.start_slatewick(settings={"0": "alpha", "4": "epsilon"}, prepare=accessible)
        reader = ScreenReader(bus, app.proc.pid)

        def descriptions():
            return {name: description for role, name, description in
                    reader.described_objects() or [] if role == "push button"}

        self.wait_until(lambda: "taken" in descriptions().get("Button 8, empty", ""),
                        message="the taken shortcut of slot 8 (%s)" % descriptions())
        buttons = descriptions()
        for slot, name in ((0, "Button 1: alpha"), (4, "Button 5: epsilon"),
                           (7, "Button 8, empty")):
            # IceWM holds the paste combinations (with Shift) as well.
            self.assertEqual(buttons[name],
                             "Ctrl+Alt+%d is taken by another program. To copy this button from "
                             "anywhere, bind a key to the command: slatewick --copy %d; "
                             "Ctrl+Alt+Shift+%d is taken by another program. To paste this button "
                             "from anywhere, bind a key to the command: slatewick --paste %d"
                             % ((slot + 1,) * 4))
        self.assertEqual(len([d for d in buttons.values() if "slatewick --copy" in d]), 8,
                         buttons)
        self.assertIn("Ctrl+Alt+5 is held by another program", app.log())

        # The command that the slot names copies it.
        self.own_clipboard(b"before")
        copy = subprocess.run([binary_path(), "--copy", "5"], env=app.env, timeout=30,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(copy.returncode, 0, copy.stdout)
        self.assertEqual(self.clipboard_change(b"before"), b"epsilon")


class StartedWithTheWindowManager(E2ETestCase):
    """A session's autostart: the window manager and Slatewick start in the same instant."""

    TRIES = 4

    def test_the_window_is_mapped_every_time(self):
        for attempt in range(self.TRIES):
            with self.subTest(attempt=attempt):
                xserver = XServer(window_manager=False).start()
                self.addCleanup(xserver.stop)
                home = tempfile.mkdtemp(prefix="slatewick-wm-")
                self.addCleanup(subprocess.run, ["rm", "-rf", home], timeout=30)
                app = Slatewick(xserver, binary_path())
                self.addCleanup(app.stop)
                wm_env = xserver.env(home=home)
                os.makedirs(wm_env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
                xserver._clients.append(subprocess.Popen(
                    ["openbox", "--sm-disable"], env=wm_env, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, start_new_session=True))
                app.start(wait=False)

                def mapped_and_managed():
                    ids = xserver.run(["xdotool", "search", "--pid", str(app.proc.pid),
                                       "--name", "^Slatewick$"], check=False).stdout.split()
                    for window in ids:
                        info = xserver.run(["xwininfo", "-id", window]).stdout
                        if (b"IsViewable" in info and
                                b"Normal" in xserver.run(["xprop", "-id", window, "WM_STATE"],
                                                         check=False).stdout):
                            return True
                    return False

                self.wait_until(mapped_and_managed, timeout=STARTUP_TIMEOUT,
                                message="the main window mapped by the window manager")
                app.stop()
                xserver.stop()


if __name__ == "__main__":
    main()
