"""slatewick.exe under Wine on Xvfb: the board, the editor, the about window, the size lock and the
store in the registry, with and without a window manager; and the clipboard with owners of both
sides, the X side (xclip) and the Windows side (winclipowner.exe)."""

import os
import select
import subprocess
import tempfile
import time

import wineapp
from layout import Layout
from program import editor_title
from testcase import main
from waiting import wait_until
from wineapp import registry_entries, registry_values, wine

ABOUT_TITLE = "About Slatewick"
ABOUT_SIZE = (4155 // 15, 5310 // 15)
SCREEN_SIZE = (1280, 1024)
MASK = "\u2022" * 8
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


class Board:
    """The cases that hold with and without a window manager."""

    def activate(self, window, point):
        """Makes window the active window of Windows, not only the X focus. Under Wine the X
        focus moves first, and keys sent before Windows has followed it go to the window that was
        active before; a click on the window activates it at once."""
        self.click(window, *point)

    def assert_centred(self, window, size):
        x, y, width, height = self.geometry(window)
        self.assertEqual(size, (width, height))
        self.assertLessEqual(abs(x + width // 2 - SCREEN_SIZE[0] // 2), 2)
        # The outer window is centred, frame and all. A window manager says how high its frame
        # is; without one, Wine draws Windows' title bar (about 22 px) above the client area,
        # which then lies half of that below the middle.
        extents = self.xserver.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"],
                                   check=False).stdout.decode()
        numbers = [int(n) for n in extents.split("=")[1].split(",")] if "=" in extents else None
        if numbers:
            _, _, top, bottom = numbers
            middle = y - top + (height + top + bottom) / 2
            self.assertLessEqual(abs(middle - SCREEN_SIZE[1] / 2), 3, (y, numbers))
        else:
            self.assertIn(y + height // 2 - SCREEN_SIZE[1] // 2, range(3, 17), y)

    def test_window_is_centred_fixed_and_holds_its_size(self):
        app = self.start_slatewick()
        self.assert_centred(app.window, Layout.CLIENT_SIZE)
        hints = self.xserver.run(["xprop", "-id", str(app.window), "WM_NORMAL_HINTS"]).stdout
        self.assertIn(b"minimum size: 300 by 276", hints)
        self.assertIn(b"maximum size: 300 by 276", hints)
        self.xserver.run(["xdotool", "windowsize", str(app.window), "420", "380"])
        if self.xserver.window_manager:
            self.xserver.run(["wmctrl", "-i", "-r", str(app.window), "-b",
                              "add,maximized_vert,maximized_horz"])
        # Something the program must answer after the requests: then they have been handled.
        self.click(app.window, *Layout.ABOUT)
        self.find_window(ABOUT_TITLE)
        self.assertEqual(Layout.CLIENT_SIZE, self.geometry(app.window)[2:])

    def test_copy_edit_store_and_close(self):
        app = self.start_slatewick(settings={"0": "alpha", "4": "kept"})
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="slot 1 copied")

        # An empty slot asks for its text; Return in the text box and Escape do not end the editor.
        self.click(app.window, *Layout.slot(1))
        editor = app.editor(1)
        self.assert_placed_over(app.window, editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("beta")
        self.key("Return", "Escape")
        self.click(editor, *Layout.EDITOR_OK)
        self.window_gone(editor_title(1))
        self.assertEqual(("REG_SZ", "beta"), registry_entries()["1"])
        self.click(app.window, *Layout.slot(1))
        self.wait_until(lambda: self.read_clipboard() == b"beta", message="slot 2 copied")

        # A right press edits a filled slot, its text selected; Cancel keeps it.
        self.right_click(app.window, *Layout.slot(4))
        editor = app.editor(4)
        self.assertEqual("kept", self.editor_text(editor))
        self.key("BackSpace")
        self.click(editor, *Layout.EDITOR_CANCEL)
        self.window_gone(editor_title(4))
        self.right_click(app.window, *Layout.slot(4))
        editor = app.editor(4)
        self.assertEqual("kept", self.editor_text(editor))
        self.key("BackSpace")
        self.click(editor, *Layout.EDITOR_OK)
        self.window_gone(editor_title(4))
        self.assertEqual({"0": "alpha", "1": "beta", "4": ""}, registry_values())

        # The next start shows what the registry holds.
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit(timeout=20))
        app.start()
        self.click(app.window, *Layout.slot(1))
        self.wait_until(lambda: self.read_clipboard() == b"beta", message="stored text copied")

    def editor_text(self, editor):
        """What the editor's text box holds, copied out of it through the clipboard; the text
        is left selected. Under Wine, keys sent just as a window maps can reach the window
        before it: the keys go again while the text box has not answered."""
        marker = b"\x00none\x00"
        for _ in range(3):
            self.click(editor, *Layout.EDITOR_TEXT)
            self.own_clipboard(marker)
            self.key("ctrl+a", "ctrl+c")
            copied = wait_until(lambda: (lambda data: data if data not in (None, marker) else None)(
                self.read_clipboard()), 5)
            if copied:
                return copied.decode()
        self.fail("the text box copied nothing")

    def assert_placed_over(self, owner, window):
        # The editor's frame starts just inside the board's client area.
        ox, oy, ow, oh = self.geometry(owner)
        x, y, width, height = self.geometry(window)
        self.assertEqual(Layout.EDITOR_CLIENT_SIZE, (width, height))
        self.assertTrue(abs(x - ox) <= 8 and oy <= y <= oy + 40,
                        "editor %s not at the corner of the board %s" % (
                            (x, y, width, height), (ox, oy, ow, oh)))

    def test_about_window_opens_centred_and_closes(self):
        app = self.start_slatewick()
        for how in ("Escape", "Return"):
            with self.subTest(how=how):
                self.click(app.window, *Layout.ABOUT)
                about = self.find_window(ABOUT_TITLE)
                x, y, width, height = self.geometry(about)
                self.assertEqual(ABOUT_SIZE, (width, height))
                self.assertLessEqual(abs(x - (SCREEN_SIZE[0] - width) // 2), 1)
                self.assertLessEqual(abs(y - (SCREEN_SIZE[1] - height) // 2), 1)
                self.activate(about, (2, 2))
                self.key(how)
                self.window_gone(ABOUT_TITLE)


class WindowsBare(Board, wineapp.WineTestCase):
    window_manager = False


class WindowsOpenbox(Board, wineapp.WineTestCase):
    window_manager = True


class WindowsClipboard(wineapp.WineTestCase):
    """Label1 with owners of the X side and of the Windows side."""

    def test_label_follows_the_x_clipboard(self):
        app = self.start_slatewick(probed=True)
        for text in (b"first", b"second \xc3\xa9"):
            self.own_clipboard(text)
            self.wait_label(app, text.decode())

    def test_windows_owners_hints_mask_the_text(self):
        app = self.start_slatewick(settings={"0": "alpha"}, probed=True)
        for mode, shown in (("text", "plain words"), ("exclude", MASK), ("nohistory", MASK),
                            ("text", "plain again")):
            with self.subTest(mode=mode):
                self.windows_owner(mode, "plain words" if shown == MASK else shown)
                self.wait_label(app, shown)
        # A slot press still copies while a masked text was shown.
        self.windows_owner("exclude", "secret")
        self.wait_label(app, MASK)
        self.click(app.window, *Layout.slot(0))
        self.wait_label(app, "alpha")

    def test_owner_that_never_renders_does_not_freeze_the_window(self):
        # Qt reads the Windows clipboard on the GUI thread. An owner that promised its text and
        # never renders it, whether it goes on answering other messages or not, must not freeze
        # the window: the label shows no text, and a slot press copies at once.
        for mode in ("delayed-ignore", "delayed-hang"):
            with self.subTest(mode=mode):
                app = self.start_slatewick(settings={"0": "alpha"}, probed=True)
                self.windows_owner(mode)
                self.wait_label(app, "")
                started = time.monotonic()
                self.click(app.window, *Layout.slot(0))
                self.wait_label(app, "alpha", timeout=30)
                answered = time.monotonic() - started
                # Only now another program reads: asking before the press would leave Wine's own
                # bridge to X waiting on the owner, holding the clipboard open.
                self.wait_until(lambda: self.read_clipboard() == b"alpha", 30, "slot 1 copied")
                copied = time.monotonic() - started
                self.click(app.window, *Layout.ABOUT)
                self.find_window(ABOUT_TITLE, timeout=30)
                print("%s: the press was shown after %.2f s, on the X clipboard after %.2f s, "
                      "the about window open after %.2f s" % (
                          mode, answered, copied, time.monotonic() - started))

class WindowsRegistry(wineapp.WineTestCase):
    """The texts are plain REG_SZ values, as `reg query` and other programs see them."""

    window_manager = False

    def copied(self, app, slot):
        self.own_clipboard(b"before")
        self.click(app.window, *Layout.slot(slot))
        return self.clipboard_change(b"before", message="slot %d copied" % (slot + 1))

    def test_texts_are_plain_and_earlier_escaped_ones_converted(self):
        # What the first version left through QSettings: "@home" stored as "@@home".
        wineapp.forget_conversion()
        app = self.start_slatewick(settings={"0": "@@home", "1": "plain"})
        self.assertEqual(b"@home", self.copied(app, 0))
        self.assertEqual({"0": "@home", "1": "plain"}, registry_values())
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit(timeout=20))

        # Other programs' texts copy as they stand, once converted or not.
        app = self.start_slatewick(settings={
            "0": "@@twice", "1": "@Invalid()", "2": ("REG_EXPAND_SZ", "%USERPROFILE%\\x"),
            "3": ("REG_DWORD", "7")})
        for slot, text in enumerate((b"@@twice", b"@Invalid()", b"%USERPROFILE%\\x", b"7")):
            with self.subTest(slot=slot):
                self.assertEqual(text, self.copied(app, slot))
        # A text typed with a leading '@' lands as it is.
        self.click(app.window, *Layout.slot(4))
        editor = app.editor(4)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("@new")
        self.click(editor, *Layout.EDITOR_OK)
        self.window_gone(editor_title(4))
        entries = registry_entries()
        self.assertEqual(("REG_SZ", "@new"), entries["4"])
        self.assertEqual(("REG_SZ", "@@twice"), entries["0"])
        self.assertEqual(("REG_EXPAND_SZ", "%USERPROFILE%\\x"), entries["2"])


class WindowsHighDpi(wineapp.WineTestCase):
    """At 150 and 200 % (Windows' 144 and 192 dpi) the window scales, and the captions' descenders
    lie inside their buttons."""

    window_manager = False

    def setUp(self):
        super().setUp()
        # Last, once the program has ended: back to 96 dpi for the suites that follow.
        self.addCleanup(wineapp.reset_desktop_dpi)

    def dark_rows(self, window, rect):
        """The rows of rect (x, y, width, height, device pixels) that hold text: dark pixels."""
        data = self.grab(window, rect)
        width = rect[2]
        rows = []
        for row in range(rect[3]):
            line = data[row * width * 3:(row + 1) * width * 3]
            if any(sum(line[i:i + 3]) < 3 * 110 for i in range(0, len(line), 3)):
                rows.append(rect[1] + row)
        return rows

    def test_captions_fit_their_buttons(self):
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                wineapp.wine(["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD",
                              "/d", str(dpi), "/f"])
                wineapp.restart_wineserver()
                app = self.start_slatewick(settings={"0": "xxxx xxx", "1": "gypsy jpg"})
                scale = dpi / 96
                size = tuple(round(side * scale) for side in Layout.CLIENT_SIZE)
                self.assertEqual(size, self.geometry(app.window)[2:])
                self.move_pointer(0, 0)
                boxes = []
                for slot in (0, 1):
                    x, y, width, height = (round(v * scale) for v in Layout.slot_rect(slot))
                    # Inside the borders, which the neighbours overlap.
                    inner = (x + 4, y + 2, width - 8, height - 4)
                    boxes.append((inner, self.dark_rows(app.window, inner)))
                (_, plain), (inner, tailed) = boxes
                self.assertTrue(plain and tailed, boxes)
                # The descenders go below the baseline, which a caption without them ends on,
                # by a fifth of the font's pixel size (11 px at 100 %), and stay in the button.
                self.assertGreaterEqual(tailed[-1] - plain[-1], round(0.18 * 11 * scale),
                                        (dpi, plain, tailed))
                self.assertLess(tailed[-1], inner[1] + inner[3] - 1)
                if os.environ.get("SLATEWICK_SHOTS"):
                    self.screenshot(os.path.join(os.environ["SLATEWICK_SHOTS"],
                                                 "windows-%d-dpi.png" % dpi), app.window)
                self.close_window(app.window)
                self.assertEqual(0, app.wait_exit(timeout=20))


class WindowsMessages(wineapp.WineTestCase):
    """What the command line says reaches the user: on a redirected stream (a console program's,
    a script's), and in a message box when started as Explorer starts a program."""

    window_manager = False

    def run_program(self, *args):
        return wine([os.environ["SLATEWICK_BIN"]] + list(args), check=False, timeout=60)

    def test_streams_carry_the_messages_and_the_exit_code(self):
        result = self.run_program("--copy", "9")
        self.assertEqual(1, result.returncode)
        self.assertIn('--copy takes a button number from 1 to 8, not "9"',
                      result.stderr.decode("utf-8"))
        result = self.run_program("--help")
        self.assertEqual(0, result.returncode)
        self.assertIn("--copy <N>", result.stdout.decode("utf-8"))

    def message_box_text(self, *args):
        """Starts the program as Explorer would, and returns the text of the message box it
        shows (read and closed by startdetached.exe) and the exit code."""
        result = self.xserver.run(
            [wineapp.wine_run(), os.environ["SLATEWICK_STARTDETACHED"],
             wineapp.windows_path(os.environ["SLATEWICK_BIN"])] + list(args),
            timeout=90, check=False)
        text = result.stdout.decode("utf-8", errors="replace").replace("\r\n", "\n")
        self.assertIn("--- end", text, "no message box")
        return text.split("--- end")[0], result.returncode

    def test_message_box_without_a_console(self):
        text, code = self.message_box_text("--copy", "9")
        self.assertIn('--copy takes a button number from 1 to 8, not "9"', text)
        self.assertEqual(1, code)
        # The help's columns become an option's line and its description on the next.
        text, code = self.message_box_text("--help")
        self.assertIn("--copy <N>\n\tPut the text of button N (1 to 8) on the clipboard, "
                      "through the running Slatewick, which is started if none runs.", text)
        self.assertEqual(0, code)


class WindowsShortcuts(wineapp.WineTestCase):
    """Ctrl+Alt+1..8 as Windows hotkeys, pressed while another program has the focus."""

    window_manager = True

    def test_hotkeys_copy_from_another_program_and_a_held_one_is_named(self):
        holder = self.hotkey_holder("2")
        app = self.start_slatewick(settings={"0": "alpha", "1": "beta"}, probed=True)
        ours = ["Shortcut: Ctrl+Alt+1\nPaste: Ctrl+Alt+Shift+1",
                "Shortcut: Ctrl+Alt+1; Paste: Ctrl+Alt+Shift+1"]
        self.wait_until(lambda: (app.hints() or [None])[0] == ours, 30,
                        "slot 1 naming its shortcuts")
        tooltip, description = app.hints()[1]
        self.assertEqual("Ctrl+Alt+2 is taken by another program. To copy this button from "
                         "anywhere, bind a key to the command: slatewick --copy 2; "
                         "Paste: Ctrl+Alt+Shift+2", description)
        self.assertEqual(description, tooltip.replace("\n", " ").replace(" Paste", "; Paste"))
        self.assertEqual("Shortcut: Ctrl+Alt+8; Paste: Ctrl+Alt+Shift+8", app.hints()[7][1])

        notepad = self.xserver.spawn([wineapp.wine_run(), "notepad"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.xserver.kill_client, notepad)
        editor = self.find_window("Untitled - Notepad", timeout=60)
        self.activate(editor)
        self.own_clipboard(b"before")
        self.key("ctrl+alt+1")
        self.wait_until(lambda: self.read_clipboard() == b"alpha", 30, "slot 1 copied")
        # The focus stayed where it was, and nothing was typed there.
        self.assertEqual(editor, int(self.xserver.run(["xdotool", "getactivewindow"]).stdout))
        # The held combination reaches its holder, and Slatewick copies nothing.
        self.own_clipboard(b"before")
        self.key("ctrl+alt+2")
        self.wait_until(lambda: wineapp._has_line(holder, b"pressed"), 30, "the holder pressed")
        self.assertEqual(b"before", self.read_clipboard())
        # An empty slot copies nothing, as a request from outside never opens the editor.
        self.key("ctrl+alt+3")
        self.key("ctrl+alt+1")
        self.wait_until(lambda: self.read_clipboard() == b"alpha", 30, "slot 1 copied again")
        self.assertEqual([], self.windows(editor_title(2)))
        # Nothing of the combinations was typed into Notepad.
        self.type_text("x")
        self.key("ctrl+a", "ctrl+c")
        self.wait_until(lambda: self.read_clipboard() == b"x", 10, "Notepad's text copied")

    def activate(self, window):
        self.click(window, 100, 100)


PASTED = " Grüße, ünïcode ✓ 😀"


class WindowsPaste(wineapp.WineTestCase):
    """Ctrl+Alt+Shift+1..8 and --paste: a slot pasted through SendInput into Notepad and a Qt
    program, with the text read back from the program."""

    window_manager = True

    def notepad(self):
        notepad = self.xserver.spawn([wineapp.wine_run(), "notepad"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.xserver.kill_client, notepad)
        editor = self.find_window("Untitled - Notepad", timeout=60)
        self.click(editor, 100, 100)
        return editor

    def focused_text(self):
        """The text of the control with the keyboard in the foreground window, as Windows has it
        (Notepad's edit control, with its line breaks as \r\n)."""
        result = wine([os.environ["SLATEWICK_FOREGROUND"], "--text"])
        return result.stdout.decode("utf-8", errors="replace").rstrip("\r\n")

    def foreground(self):
        result = wine([os.environ["SLATEWICK_FOREGROUND"]])
        return result.stdout.decode("utf-8", errors="replace").strip()

    def later_start(self, app, *args):
        result = subprocess.run([wineapp.wine_run(), wineapp.binary_path()] + list(args),
                                env=app.env, cwd=app.home, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=wineapp.WINE_TIMEOUT)
        return result.returncode, result.stdout.decode(errors="replace")

    def test_shortcut_pastes_into_notepad_once_the_keys_are_up(self):
        app = self.start_slatewick(settings={"0": "alpha", "1": PASTED}, probed=True)
        self.wait_until(lambda: (app.hints() or [None])[1] == [
            "Shortcut: Ctrl+Alt+2\nPaste: Ctrl+Alt+Shift+2",
            "Shortcut: Ctrl+Alt+2; Paste: Ctrl+Alt+Shift+2"], 30, "slot 2 naming its shortcuts")
        editor = self.notepad()
        self.type_text("x")
        # The keys stay down a while: nothing may arrive before they are up, and no modifier of
        # the user's may be doubled into the paste (Ctrl+Shift+Insert types nothing at all).
        self.xserver.run(["xdotool", "keydown", "ctrl", "keydown", "alt", "keydown", "shift",
                          "keydown", "2"])
        time.sleep(0.5)
        self.assertEqual("x", self.focused_text())
        self.xserver.run(["xdotool", "keyup", "2", "keyup", "shift", "keyup", "alt",
                          "keyup", "ctrl"])
        self.wait_until(lambda: self.focused_text() == "x" + PASTED, 30, "slot 2 pasted")
        self.wait_until(lambda: self.read_clipboard() == PASTED.encode(), 10, "slot 2 copied")
        self.assertEqual(editor, int(self.xserver.run(["xdotool", "getactivewindow"]).stdout))
        # Typing goes on plainly after it: no key is left down.
        self.type_text("y")
        self.wait_until(lambda: self.focused_text() == "x" + PASTED + "y", 10, "y typed after")
        # An empty slot pastes nothing.
        self.key("ctrl+alt+shift+3")
        self.key("ctrl+alt+shift+1")
        self.wait_until(lambda: self.focused_text() == "x" + PASTED + "yalpha", 30,
                        "slot 1 pasted after")

    def test_shortcut_pastes_into_a_qt_line_edit(self):
        self.start_slatewick(settings={"1": PASTED})
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        target = self.xserver.spawn([wineapp.wine_run(), os.environ["SLATEWICK_QTTARGET"]],
                                    stdout=subprocess.PIPE, stderr=log)
        self.addCleanup(target.stdout.close)
        self.addCleanup(self.xserver.kill_client, target)
        self.wait_until(lambda: wineapp._has_line(target, b"ready"), 60, "the Qt target shown")
        window = self.find_window("Qt target", timeout=30)
        self.click(window, 100, 20)
        self.key("ctrl+alt+shift+2")
        lines = []

        def last_text():
            while select.select([target.stdout], [], [], 0)[0]:
                line = target.stdout.readline()
                if not line:
                    break
                lines.append(line.decode("utf-8", errors="replace").rstrip("\r\n"))
            return lines[-1] if lines else None

        self.wait_until(lambda: last_text() == "text " + PASTED, 30, "slot 2 pasted in Qt")
        # One paste, in one piece.
        self.assertEqual(["text " + PASTED], lines)

    def test_paste_option_pastes_into_the_foreground_program(self):
        app = self.start_slatewick(settings={"2": "gamma"})
        self.notepad()
        code, out = self.later_start(app, "--paste", "3")
        self.assertEqual(0, code, out)
        self.wait_until(lambda: self.focused_text() == "gamma", 30, "slot 3 pasted")
        # An empty slot: the command fails, and nothing is pasted.
        code, out = self.later_start(app, "--paste", "4")
        self.assertNotEqual(0, code, out)
        self.assertEqual("gamma", self.focused_text())
        # Slatewick's own window in the foreground: copied, not pasted, and said so.
        self.assertEqual(0, self.later_start(app)[0])
        self.wait_until(lambda: self.foreground() == "Slatewick", 30, "Slatewick in front")
        code, out = self.later_start(app, "--paste", "3")
        self.assertNotEqual(0, code, out)
        self.assertIn("button 3 is on the clipboard but was not pasted: Slatewick's own window "
                      "has the keyboard", out)


if __name__ == "__main__":
    main()
