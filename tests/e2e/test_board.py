"""The slot board as a user meets it: slot buttons, their stored texts, copying to the clipboard as
other programs read it, and the end of the program."""

import re

from layout import Layout
from program import editor_title
from settingsfile import ini_bytes
from testcase import E2ETestCase, main

# One odd text per slot: what must survive the settings file and the clipboard byte for byte.
ODD_TEXTS = {
    0: "  two spaces each side  ",
    1: "a&b && c&",
    2: "<b>x</b>",
    3: "Grüße, Zoë, Øre, İ",
    4: "emoji 😀🎉 ✓",
    5: " ",
    6: "@home;x=1,y=\"2\"\\",
    7: "long " * 60 + "end",  # far wider than its button: shown cut, copied whole
}


class Board(E2ETestCase):
    def test_left_click_copies_the_stored_text_exactly(self):
        stored = ini_bytes({str(slot): text for slot, text in ODD_TEXTS.items()})
        app = self.start_slatewick(settings=stored)
        for slot, text in ODD_TEXTS.items():
            with self.subTest(slot=slot, text=text):
                for _ in range(2):  # again after another program took the clipboard
                    self.own_clipboard(b"another program's text")
                    self.click(app.window, *Layout.slot(slot))
                    self.wait_until(lambda: self.read_clipboard() == text.encode("utf-8"),
                                    message="%r on the clipboard, not %r" % (
                                        text, self.read_clipboard()))
                self.assertEqual(
                    text.encode("utf-8"), self.read_clipboard(target="UTF8_STRING"))
                self.assertEqual([], self.windows(editor_title(slot)))
        self.assertEqual(stored, app.settings_bytes())
        self.assertTrue(app.alive())

    def test_filled_slots_show_their_text(self):
        # Empty buttons look alike; one with a text does not. Compared on the screen, since the
        # caption cannot be read from outside the program.
        app = self.start_slatewick(settings={"3": "alpha", "1": ""})
        self.move_pointer(0, 0)  # no hover highlight

        def face(slot):
            return self.slot_face(app.window, slot)

        self.wait_until(lambda: face(1) == face(4), message="a calm board")
        self.assertNotEqual(face(4), face(3))
        self.assertEqual(face(1), face(0), "a stored empty value shows as an empty slot")

    def test_right_click_opens_editor_with_text_and_leaves_clipboard_alone(self):
        app = self.start_slatewick(settings={"2": ODD_TEXTS[4]})
        holder = self.own_clipboard(b"kept")
        self.right_click(app.window, *Layout.slot(2))
        editor = app.editor(2)
        self.assertIsNone(holder.poll(), "the right button took the clipboard")
        self.assertEqual(b"kept", self.read_clipboard())
        # What the text box holds, copied out of it.
        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.key("ctrl+a", "ctrl+c")
        self.wait_until(lambda: self.read_clipboard() == ODD_TEXTS[4].encode("utf-8"),
                        message="the slot text in the editor")

    def test_keyboard_activation_copies(self):
        # From the "?" button, which has the focus at the start, Tab goes to slot 8, then 7.
        app = self.start_slatewick(settings={"7": "eight", "6": "seven", "5": "six"})
        self.focus(app.window)
        for keys, text in ((("Tab", "space"), b"eight"), (("Tab", "Return"), b"seven"),
                           (("Tab", "KP_Enter"), b"six")):
            with self.subTest(keys=keys):
                self.own_clipboard(b"before")
                self.key(*keys)
                self.wait_until(lambda: self.read_clipboard() == text, message="%r" % text)

    def test_other_presses_do_nothing(self):
        app = self.start_slatewick(settings={"0": "alpha", "1": "beta"})
        holder = self.own_clipboard(b"kept")
        self.right_click(app.window, *Layout.slot(5))  # empty slot
        self.click(app.window, *Layout.slot(0), button=2)  # middle button on a filled one
        self.click(app.window, *Layout.slot(6), button=2)
        # Presses are handled in order: once this copy shows, the ones before it are done.
        self.click(app.window, *Layout.slot(1))
        self.wait_until(lambda: self.read_clipboard() == b"beta", message="beta copied")
        self.assertIsNotNone(holder.poll())
        for slot in range(8):
            self.assertEqual([], self.windows(editor_title(slot)))


class BoardWindows:
    """What the windows do, with and without a window manager."""

    def test_left_click_on_empty_slot_opens_its_editor(self):
        # Every slot of the board, by its place: the editor names the slot it was opened for,
        # opens at the same place over the main window, and Cancel leaves no settings file.
        app = self.start_slatewick()
        main_x, main_y, main_w, main_h = self.geometry(app.window)
        places = set()
        for slot in range(8):
            with self.subTest(slot=slot):
                self.click(app.window, *Layout.slot(slot))
                editor = app.editor(slot)
                self.assertEqual([editor], self.windows(editor_title(slot)))
                x, y, width, height = self.geometry(editor)
                self.assertEqual((width, height), Layout.EDITOR_CLIENT_SIZE)
                self.assertTrue(main_x <= x and x + width <= main_x + main_w and
                                main_y <= y and y + height <= main_y + main_h,
                                "editor %s not over the main window %s" % (
                                    (x, y, width, height), (main_x, main_y, main_w, main_h)))
                places.add((x, y))
                self.click(editor, *Layout.EDITOR_CANCEL)
                self.window_gone(editor_title(slot))
        self.assertEqual(1, len(places), "the editor moved between slots: %s" % places)
        self.assertIsNone(app.settings_bytes())

    def test_windows_are_fixed_with_a_close_box_only(self):
        # What the program asks the window manager for: a fixed size, and of the title bar's
        # buttons only the close box (Motif hints: functions 0x08 minimize, 0x10 maximize,
        # 0x20 close; decorations 0x20 minimize, 0x40 maximize).
        app = self.start_slatewick(settings={"5": "alpha"})
        self.right_click(app.window, *Layout.slot(5))
        editor = app.editor(5)
        for window, size in ((app.window, Layout.CLIENT_SIZE),
                             (editor, Layout.EDITOR_CLIENT_SIZE)):
            with self.subTest(window="main" if window == app.window else "editor"):
                out = self.xserver.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS",
                                        "_MOTIF_WM_HINTS"]).stdout.decode()
                self.assertIn("minimum size: %d by %d" % size, out)
                self.assertIn("maximum size: %d by %d" % size, out)
                motif = re.search(r"_MOTIF_WM_HINTS\S* = (.*)", out)
                self.assertIsNotNone(motif, out)
                flags, functions, decorations = (int(v, 16) for v in
                                                 motif.group(1).split(",")[:3])
                self.assertEqual(0x20, functions & 0x38, "functions %#x" % functions)
                self.assertEqual(0x3, flags & 0x3, "functions or decorations not given")
                self.assertEqual(0, decorations & 0x60, "decorations %#x" % decorations)
        self.assertIn("window id # 0x%x" % app.window, self.xserver.run(
            ["xprop", "-id", str(editor), "WM_TRANSIENT_FOR"]).stdout.decode())

    def _close_and_check(self, app, before, close):
        close(app)
        self.assertEqual(0, app.wait_exit(timeout=10))
        self.assertEqual(before, app.settings_bytes())
        for slot in range(8):
            self.assertEqual([], self.windows(editor_title(slot)))

    def _close_request(self, app):
        self.close_window(app.window)

    def test_close_ends_the_program(self):
        stored = ini_bytes({"0": "alpha"}, extra=b"[Other]\nkey=1\n")
        app = self.start_slatewick(settings=stored)
        self._close_and_check(app, stored, self._close_request)

    def test_close_with_editor_open_ends_the_program(self):
        for opened_by, stored in (("left", None), ("right", {"4": "alpha"})):
            with self.subTest(opened_by=opened_by):
                app = self.start_slatewick(settings=stored)
                before = app.settings_bytes()
                if opened_by == "left":
                    self.click(app.window, *Layout.slot(4))
                else:
                    self.right_click(app.window, *Layout.slot(4))
                editor = app.editor(4)
                self.focus(editor)
                self.click(editor, *Layout.EDITOR_TEXT)
                self.type_text("typed, never confirmed")
                self._close_and_check(app, before, self._close_request)


class BoardWindowsBare(BoardWindows, E2ETestCase):
    window_manager = False


class BoardWindowsOpenbox(BoardWindows, E2ETestCase):
    window_manager = True


if __name__ == "__main__":
    main()
