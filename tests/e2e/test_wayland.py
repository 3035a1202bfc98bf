"""Slatewick under Wayland compositors: weston with its headless backend (no seat) and on its X11
backend (a seat, no data-control), and sway, KWin and mutter headless (a seat, other programs on
the clipboard). sway and KWin offer data-control and run the program natively; mutter runs it
through XWayland, and once natively by force.

Wayland gives no outside program the windows or the input (no xdotool, no xwininfo), so the tests
drive the program the way a screen reader does, over AT-SPI, and read the clipboard with wl-paste
as another program does. No X server is there, so the program cannot fall back to X11.
"""

import os
import signal
import subprocess
import unittest

import wayland_session
from atspi import ScreenReader
from program import binary_path
from settingsfile import SECTION, parse_ini
from test_portal import start_portal
from testcase import main
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill, wait_until
from weston import WestonCase


def require_data_control(test):
    """Fails test in a build made without the program's Wayland part (the data-control reader and
    its look at the compositor's globals), which it needs; ctest passes SLATEWICK_DATA_CONTROL=0
    then."""
    if os.environ.get("SLATEWICK_DATA_CONTROL") == "0":
        test.fail("built without Wayland data-control (-DSLATEWICK_WAYLAND=OFF)")


class WestonTest(WestonCase):
    def test_fill_a_slot_under_weston(self):
        proc, settings_path, log_path = self.start_slatewick({"0": "alpha"})
        reader = ScreenReader(self.bus, proc.pid)

        def describe():
            with open(log_path, "rb") as f:
                return "slatewick %s; its output:\n%s" % (
                    "ended (exit %s)" % proc.returncode if proc.poll() is not None else "runs",
                    f.read().decode(errors="replace"))

        try:
            objects = reader.wait_for_names(self, ["Button 1: alpha", "Button 2, empty"],
                                            "the main window", timeout=30)
        except AssertionError as error:
            raise AssertionError("%s\n%s" % (error, describe())) from None
        self.assertIn(("frame", "Slatewick"), objects)

        reader.press("Button 2, empty")
        reader.wait_for_names(self, ["Slatewick, button 2", "Name:"], "the editor")
        reader.type("Name:", "beta")
        if os.environ.get("SLATEWICK_SHOTS"):
            self.weston.screenshot(os.environ["SLATEWICK_SHOTS"])
        reader.press("OK")
        objects = reader.wait_for_names(self, ["Button 2: beta"], "the slot's new text")
        self.assertNotIn("Slatewick, button 2", [name for _, name in objects])

        def stored():
            with open(settings_path, "rb") as f:
                return parse_ini(f.read()).get(SECTION, {}).get("1") == "beta"

        self.assertTrue(wait_until(stored), "beta was not stored")
        self.assertIsNone(proc.poll(), describe())

    def test_program_draws_whole_captions_with_close_only(self):
        # weston draws no title bars: Qt's own cuts the editor's caption and offers minimize and
        # maximize, which strand a window with no task bar. The program's strip is there instead.
        require_data_control(self)
        proc, settings_path, log_path = self.start_slatewick({"0": "alpha"})
        reader = ScreenReader(self.bus, proc.pid)
        reader.wait_for_names(self, ["Button 1: alpha", "Button 8, empty"], "the main window",
                              timeout=30)
        assert_own_title_strips(self, reader, self.weston.screenshot)
        self.assertIsNone(proc.poll())


def assert_own_title_strips(test, reader, screenshot=None):
    """Opens the editor of slot 8 and checks that each window's strip reads its whole caption
    and has one button, Close; then cancels the editor."""
    reader.press("Button 8, empty")
    objects = reader.wait_for_names(test, ["Slatewick, button 8", "Name:"], "the editor")
    names = [name for _, name in objects]
    # Qt presents a title bar to AT-SPI as (not editable) text.
    test.assertEqual([name for role, name in objects
                      if role == "text" and name.startswith("Slatewick")],
                     ["Slatewick", "Slatewick, button 8"], objects)
    test.assertEqual(names.count("Close"), 2, objects)
    test.assertFalse([name for name in names
                      if any(word in name.lower() for word in ("minimi", "maximi"))], objects)
    if screenshot and os.environ.get("SLATEWICK_SHOTS"):
        screenshot(os.environ["SLATEWICK_SHOTS"])
    reader.press("Cancel")
    test.assertTrue(wait_until(
        lambda: "Slatewick, button 8" not in [name for _, name in reader.objects() or []]),
        "the editor did not close: %s" % reader.objects())

class WestonSeatTest(WestonCase):
    """weston with a seat and no data-control: the compositor tells a program of the selection
    only while it has the keyboard focus."""

    seat = True

    def test_copy_without_the_focus_counts_once_the_compositor_tells(self):
        proc, _, _ = self.start_slatewick({"0": "alpha", "1": "beta"})
        reader = ScreenReader(self.bus, proc.pid)
        reader.wait_for_names(self, ["Clipboard, empty"], "the main window", timeout=30)
        env = dict(self.weston.env, WAYLAND_DISPLAY=self.weston.socket)

        def wl(*args):
            return subprocess.run(list(args), env=env, timeout=DEFAULT_TIMEOUT,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

        def copy(slot):
            result = subprocess.run([binary_path(), "--copy", str(slot)], env=self.program_env,
                                    timeout=STARTUP_TIMEOUT, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            self.assertEqual(result.returncode, 0, result.stdout)

        def terminal():
            """Another program's window, which takes the keyboard focus while it is there."""
            proc = subprocess.Popen(["weston-terminal"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            self.addCleanup(kill, proc)
            self.assertTrue(wait_until(lambda: not reader.active_windows()),
                            "the terminal did not take the focus")
            return proc

        wl("wl-copy", "first")
        reader.wait_for_names(self, ["Clipboard: first"], "another program's copy")

        # The compositor takes this copy (its last input event is Slatewick's, after wl-copy's):
        # the line shows it once the compositor tells.
        other = terminal()
        copy(1)
        self.assertTrue(wait_until(lambda: wl("wl-paste", "-n") == b"alpha"), "alpha not copied")
        kill(other)
        reader.wait_for_names(self, ["Clipboard: alpha"], "the copy, told by the compositor")

        # This one comes after another program's copy: the compositor refuses it, and the line
        # never shows it, neither then nor after the next outside copy.
        other = terminal()
        wl("wl-copy", "pre")
        copy(2)
        self.assertEqual(wl("wl-paste", "-n"), b"pre")
        wl("wl-copy", "post")
        kill(other)
        objects = reader.wait_for_names(self, ["Clipboard: post"], "the outside copy")
        self.assertNotIn("Clipboard: beta", [name for _, name in objects])
        self.assertIsNone(proc.poll())


class SeatTest:
    """What holds on every compositor with a seat; a subclass names the session."""

    session_class = None

    def setUp(self):
        require_data_control(self)
        self.session = self.session_class()
        missing = self.session.why_not()
        if missing:
            self.fail(missing)
        self.addCleanup(self.session.stop)
        if not self.session.start():
            self.fail("%s did not start:\n%s" % (self.session.name, self.session.describe()))

    def start(self, settings):
        proc = self.session.start_slatewick(settings)
        reader = self.session.reader(proc)
        names = ["Button %d: %s" % (int(k) + 1, v) for k, v in settings.items()]
        try:
            reader.wait_for_names(self, names or ["Button 1, empty"], "the main window", timeout=30)
        except AssertionError as error:
            raise AssertionError("%s\n%s" % (error, self.session.describe())) from None
        return proc, reader

    def focus_elsewhere(self, reader):
        """Another program opens a window and takes the keyboard."""
        self.session.popen(["weston-flower"], "flower.log")
        self.wait_for(lambda: self.focus_is_elsewhere(reader), "weston-flower to take the focus")

    def focus_is_elsewhere(self, reader):
        focused = self.session.focused(reader)
        return focused is not None and "Slatewick" not in focused

    def wait_for(self, predicate, message, timeout=DEFAULT_TIMEOUT):
        if not wait_until(predicate, timeout):
            self.fail("timed out waiting for %s\n%s" % (message, self.session.describe()))

    def label(self, reader):
        return next((name for role, name in reader.objects() or [] if role == "label"), None)

    def test_label_follows_outside_copies_while_another_program_has_the_focus(self):
        proc, reader = self.start({"0": "alpha"})
        self.focus_elsewhere(reader)
        for text in ("outside one", "outside two"):
            self.session.copy(text)
            reader.wait_for_names(self, ["Clipboard: " + text], "the outside copy in the label")
        self.assertTrue(self.focus_is_elsewhere(reader), self.session.focused(reader))
        self.assertIsNone(proc.poll(), self.session.describe())

    def test_label_shows_what_a_paste_gives_after_a_press_without_input(self):
        # A screen reader's press comes with no input event, so the program has no fresh serial for
        # its copy, and the program does not have the focus either.
        proc, reader = self.start({"0": "alpha", "1": "beta"})
        self.session.copy("before")
        reader.wait_for_names(self, ["Clipboard: before"], "the outside copy")
        self.focus_elsewhere(reader)
        for name, text in (("Button 1: alpha", "alpha"), ("Button 2: beta", "beta"),
                           ("Button 1: alpha", "alpha")):
            reader.press(name)
            self.wait_for(lambda: self.session.paste() == text, "%r on the clipboard" % text)
            reader.wait_for_names(self, ["Clipboard: " + text], "the label to show %r" % text)
            self.assertEqual(self.session.paste(), text)

    def test_compositor_draws_the_title_bars_with_no_minimize_or_maximize(self):
        # Qt's own title bar has no room for the editor's caption and shows buttons that do
        # nothing or strand the window; the compositor's fits the caption and offers close only.
        # KWin lets the user minimize any window, which Plasma's task bar brings back.
        proc, reader = self.start({"0": "alpha"})
        reader.press("Button 2, empty")
        reader.wait_for_names(self, ["Slatewick, button 2", "Name:"], "the editor")
        buttons = ("minimize",) if self.session.name == "kwin" else ()
        for title in ("Slatewick", "Slatewick, button 2"):
            self.wait_for(lambda: self.session.title_bar(title) == ("compositor", buttons),
                          "%r under the compositor's title bar with %s: %s"
                          % (title, buttons, self.session.title_bar(title)))

    def test_modal_window_comes_back_when_the_main_window_is_activated(self):
        proc, reader = self.start({"0": "alpha"})
        for press, title, close in (("Button 2, empty", "Slatewick, button 2", "Cancel"),
                                    ("About Slatewick", "About Slatewick", "OK")):
            reader.press(press)
            self.wait_for(lambda: self.session.focused(reader) == title, "%r to open" % title)
            for _ in range(2):
                self.session.activate("Slatewick")
                self.wait_for(lambda: self.session.focused(reader) == title,
                              "%r to take the keyboard back" % title)
                stack = self.session.stacking_order()
                if stack is not None:
                    self.assertEqual(stack[-1], title, "not on top: %s" % stack)
            reader.press(close)
            self.wait_for(lambda: title not in [n for role, n in reader.objects() or []
                                                if role in ("frame", "dialog")],
                          "%r to close" % title)
        self.assertIsNone(proc.poll(), self.session.describe())


class DataControlTest(SeatTest):
    """What holds where the program follows the clipboard through data-control."""

    def open_editor(self, reader):
        """Opens the editor of slot 4 and gives its text box the keyboard."""
        reader.press("Button 4, empty")
        reader.wait_for_names(self, ["Slatewick, button 4", "Name:"], "the editor")
        self.session.activate("Slatewick, button 4")
        self.wait_for(lambda: self.session.focused(reader) == "Slatewick, button 4",
                      "the editor to take the keyboard")
        reader.focus("Name:")

    def test_editor_paste_gives_what_another_program_copied_last(self):
        # However a slot went to the clipboard, once another program has put its text there the
        # editor's Ctrl+V gives that text, as another program's paste does. Each copy is the first
        # after a start, before any input that could give the program a serial: the compositor
        # may refuse it. The copies from outside come while another program has the focus.
        if not self.session.keys():
            self.fail("%s lets no program type: no Ctrl+V" % self.session.name)
        portal = start_portal(self, self.session.bus)
        self.session.popen(["weston-flower"], "flower.log")

        def from_outside(copy):
            def copy_with_another_program_in_front(reader):
                self.session.activate("Flower")
                self.wait_for(lambda: self.session.focused(reader) == "Flower",
                              "Flower to have the focus")
                copy()
            return copy_with_another_program_in_front

        def from_the_keyboard(reader):
            reader.focus("Button 1: alpha")
            self.session.keys("space")

        copies = [
            ("--copy", from_outside(lambda: self.assertEqual(
                self.session.slatewick_command("--copy", "1"), (0, "")))),
            ("a press", lambda reader: reader.press("Button 1: alpha")),
            ("the shortcut", from_outside(
                lambda: portal.stdin.write(b"activate copy-slot-1\n"))),
            ("the keyboard", from_the_keyboard),
        ]
        for n, (how, copy) in enumerate(copies):
            with self.subTest(how):
                proc, reader = self.start({"0": "alpha"})
                try:
                    self.paste_after(how, n, copy, proc, reader)
                finally:
                    # One instance at a time: a later start would send its request to this one.
                    kill(proc)

    def paste_after(self, how, n, copy, proc, reader):
        """A copy of slot 1 made by copy(), two of another program's, then the editor's paste."""
        # The shortcuts are bound once the slots show them.
        self.wait_for(lambda: ("push button", "Button 1: alpha", "Shortcut: Ctrl+Alt+1")
                      in (reader.described_objects() or []), "the shortcuts", STARTUP_TIMEOUT)
        copy(reader)
        self.wait_for(lambda: self.session.paste() == "alpha", "slot 1 on the clipboard")
        reader.wait_for_names(self, ["Clipboard: alpha"], "the copy in the label")
        probe = "probe éü %d" % n
        for text in ("other %d" % n, probe):
            self.session.copy(text)
            self.wait_for(lambda: self.session.paste() == text, "%r copied" % text)
        reader.wait_for_names(self, ["Clipboard: " + probe], "the outside copy")
        self.open_editor(reader)
        self.session.keys("ctrl+v")
        if not wait_until(lambda: reader.text("Name:") == probe):
            self.fail("after %s, %r not pasted: the text box holds %r\n%s" % (
                how, probe, reader.text("Name:"), self.session.describe()))
        self.assertIsNone(proc.poll(), self.session.describe())

    def test_label_shows_the_start_of_an_endless_text_at_once(self):
        # The owner never stops sending: the start is all the label needs, and the program goes
        # on answering while the rest is read and thrown away.
        proc, reader = self.start({"0": "alpha"})
        self.session.offer({"text/plain;charset=utf-8": "the start\nand more+"})
        reader.wait_for_names(self, ["Clipboard: the start"], "the start of the text")
        reader.press("Button 1: alpha")
        self.wait_for(lambda: self.session.paste() == "alpha", "slot 1 on the clipboard")
        reader.wait_for_names(self, ["Clipboard: alpha"], "the copy in the label")
        self.assertIsNone(proc.poll(), self.session.describe())

    def test_secret_is_masked_unless_empty_and_pastes(self):
        # A password manager's hint: the label hides the text, but an empty one hides nothing; a
        # paste is the user's own act and takes the text.
        proc, reader = self.start({"0": "alpha"})
        for text, shown in (("hunter2", "Clipboard: " + "\u2022" * 8), ("", "Clipboard, empty")):
            self.session.offer({"text/plain;charset=utf-8": text,
                                "x-kde-passwordManagerHint": "secret"})
            reader.wait_for_names(self, [shown], "%r in the label for %r" % (shown, text))
            self.open_editor(reader)
            if text:
                self.session.keys("ctrl+v")
                self.wait_for(lambda: reader.text("Name:") == text, "the secret pasted")
            reader.press("Cancel")
            self.wait_for(lambda: "Slatewick, button 4" not in
                          [name for _, name in reader.objects() or []], "the editor to close")

    def test_window_outlives_a_burst_of_changes_while_stopped(self):
        # The compositor queues the events of a program that does not read them, here stopped,
        # and drops its connection once the queue is full: the clipboard's connection, which the
        # program makes again, not the window's, which hears of no change while another program
        # has the focus. Each change takes 768 bytes of the socket's room, 212,992 by Linux's
        # default: 2000 fill it seven times over.
        proc, reader = self.start({"0": "alpha"})
        self.focus_elsewhere(reader)
        os.kill(proc.pid, signal.SIGSTOP)
        try:
            self.session.change_clipboard(2000)
        finally:
            os.kill(proc.pid, signal.SIGCONT)
        self.session.copy("after the changes")
        reader.wait_for_names(self, ["Clipboard: after the changes"], "the label after the stop")
        self.assertIsNone(proc.poll(), self.session.describe())

    def test_readers_that_go_early_cost_nothing(self):
        # Other programs that ask for our copy and go away before it is written: the writes fail,
        # and the program goes on. SIGPIPE is ignored all along, not switched around each write.
        proc, reader = self.start({"0": "alpha"})
        reader.press("Button 1: alpha")
        self.wait_for(lambda: self.session.paste() == "alpha", "slot 1 on the clipboard")
        for _ in range(20):
            self.session.run(["sh", "-c", "wl-paste --type text | true"])
        self.assertEqual(self.session.paste(), "alpha")
        self.assertIsNone(proc.poll(), self.session.describe())
        with open("/proc/%d/status" % proc.pid) as f:
            ignored = int(next(line for line in f if line.startswith("SigIgn:")).split()[1], 16)
        self.assertTrue(ignored & 1 << (signal.SIGPIPE - 1), "SIGPIPE is not ignored")


class SwayTest(DataControlTest, unittest.TestCase):
    session_class = wayland_session.Sway


class KWinTest(DataControlTest, unittest.TestCase):
    session_class = wayland_session.KWin


class MutterTest(SeatTest, unittest.TestCase):
    session_class = wayland_session.Mutter

    TAB, SPACE = 15, 57

    def test_native_label_agrees_with_a_paste(self):
        # Forced onto Wayland, the program has no data-control here: a copy counts once mutter
        # has told the focused program of the new selection. Whether mutter takes a screen
        # reader's press, which carries no input serial of its own, depends on what came before;
        # Space on a focused slot carries one.
        self.session.slatewick_env = lambda: {"QT_QPA_PLATFORM": "wayland"}
        proc, reader = self.start({"0": "alpha", "7": "theta"})
        # wl-copy needs the focus for a moment to copy here, which it often waits for in vain.
        self.assertTrue(self.session.copy_through_x11("before"),
                        "the outside copy not pasted\n%s" % self.session.describe())
        self.wait_for(lambda: reader.active_windows() == ["Slatewick"], "the focus")
        reader.wait_for_names(self, ["Clipboard: before"], "the outside copy in the label")

        def agree():
            pasted = self.session.paste()
            return pasted in ("before", "alpha") and self.label(reader) == "Clipboard: " + pasted

        reader.press("Button 1: alpha")
        self.wait_for(agree, "the label to show what a paste gives")
        self.session.key(self.TAB, self.SPACE)  # from "?" to slot 8
        self.wait_for(lambda: self.session.paste() == "theta", "a copy from the keyboard")
        reader.wait_for_names(self, ["Clipboard: theta"], "the copy from the keyboard")
        self.assertEqual(self.session.paste(), "theta")

    def test_native_windows_carry_the_programs_title_strips(self):
        # Natively on Wayland, mutter leaves the title bars to the program.
        self.session.slatewick_env = lambda: {"QT_QPA_PLATFORM": "wayland"}
        proc, reader = self.start({"0": "alpha"})
        assert_own_title_strips(self, reader)


if __name__ == "__main__":
    main()
