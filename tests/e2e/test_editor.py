"""The slot editor as a user meets it: assigning, changing and clearing a slot, the ways out that
store nothing, its keyboard rules, and texts that come back at the next start. Every case runs
once on a bare X server and once under openbox, which gives the editor a frame, a close box and
the keyboard focus."""

from layout import Layout
from program import editor_title
from settingsfile import SECTION, ini_bytes
from testcase import E2ETestCase, main



class Editor:
    def open_editor(self, app, slot, right=False):
        """Opens the editor of slot from the board and gives it the keyboard."""
        if right:
            self.right_click(app.window, *Layout.slot(slot))
        else:
            self.click(app.window, *Layout.slot(slot))
        editor = app.editor(slot)
        if self.xserver.window_manager:
            # The window manager hands the new window the focus on its own.
            self.wait_until(lambda: self.xserver.focused_window() == editor,
                            message="the editor has the focus")
        else:
            self.focus(editor)
        return editor

    def editor_text(self, editor):
        """What the editor's text box holds, copied out of it through the clipboard."""
        self.click(editor, *Layout.EDITOR_TEXT)
        self.own_clipboard(b"\x00none\x00")
        self.key("ctrl+a", "ctrl+c")
        return self.clipboard_change(b"\x00none\x00", message="the text box copied").decode()

    def copied(self, app, slot):
        """The text a left click on slot puts on the clipboard."""
        self.own_clipboard(b"\x00before\x00")
        self.click(app.window, *Layout.slot(slot))
        return self.clipboard_change(b"\x00before\x00", message="slot %d copied" % slot).decode()

    def confirm(self, app, editor, slot, how):
        if how == "click":
            self.click(editor, *Layout.EDITOR_OK)
        else:  # Enter on the focused OK button, reached with Tab from the text box
            self.click(editor, *Layout.EDITOR_TEXT)
            self.key("Tab", how)
        self.window_gone(editor_title(slot))

    def test_typed_text_is_stored_shown_and_comes_back(self):
        for how, slot, text in (("click", 4, "hello world"), ("Return", 7, "Zoë"),
                                ("space", 0, "a & <b>x</b> 😀"), ("click", 2, "   ")):
            with self.subTest(how=how, text=text):
                app = self.start_slatewick(settings={"1": "other"})
                editor = self.open_editor(app, slot)
                self.click(editor, *Layout.EDITOR_TEXT)
                if text.isascii():
                    self.type_text(text)
                else:
                    self.paste_text(text)
                self.confirm(app, editor, slot, how)
                self.assertEqual({"1": "other", str(slot): text}, app.slot_values())
                if text.strip():
                    self.move_pointer(0, 0)
                    self.wait_until(lambda: self.slot_face(app.window, slot) !=
                                    self.slot_face(app.window, 5),
                                    message="the text on its button")
                self.assertEqual(text, self.copied(app, slot))

                self.close_window(app.window)
                self.assertEqual(0, app.wait_exit())
                app.start()
                self.assertEqual(text, self.copied(app, slot))
                self.assertEqual("other", self.copied(app, 1))

    def test_enter_right_after_opening_stores_the_empty_box(self):
        app = self.start_slatewick()
        self.open_editor(app, 3)
        self.key("Return")
        self.window_gone(editor_title(3))
        self.assertEqual({"3": ""}, app.slot_values())
        self.open_editor(app, 3)  # still empty: a left click asks again

    def test_right_click_changes_or_clears_the_slot(self):
        # Another program's keys and sections in the file survive a store.
        stored = ini_bytes({"2": "alpha", "5": "keep", "9": "nine"},
                           extra=b"[Other]\nkey=value\n")
        for new_text in ("beta", ""):
            with self.subTest(new_text=new_text):
                app = self.start_slatewick(settings=stored)
                editor = self.open_editor(app, 2, right=True)
                self.assertEqual("alpha", self.editor_text(editor))
                self.key("BackSpace")  # the whole text is selected
                if new_text:
                    self.type_text(new_text)
                self.confirm(app, editor, 2, "click")
                values = app.settings()
                self.assertEqual({"2": new_text, "5": "keep", "9": "nine"}, values[SECTION])
                self.assertEqual({"key": "value"}, values["Other"])
                if new_text:
                    self.assertEqual(new_text, self.copied(app, 2))
                else:
                    self.assertIn(b"\n2=\n", app.settings_bytes())
                    editor = self.open_editor(app, 2)  # an empty slot again
                    self.click(editor, *Layout.EDITOR_CANCEL)
                    self.window_gone(editor_title(2))
                self.assertEqual("keep", self.copied(app, 5))

    def test_stored_text_longer_than_the_box_takes_stays_whole(self):
        """The box takes 4,096 characters of new input; a longer text stored before is shown
        and stored again whole."""
        long_text = "0123456789" * 1000
        app = self.start_slatewick(settings={"2": long_text})
        editor = self.open_editor(app, 2, right=True)
        self.assertEqual(long_text, self.editor_text(editor))
        self.key("End")
        self.type_text("!")
        self.confirm(app, editor, 2, "click")
        self.assertEqual({"2": long_text}, app.slot_values())
        self.assertEqual(long_text, self.copied(app, 2))

    def ways_out(self):
        ways = {"Cancel": lambda editor: self.click(editor, *Layout.EDITOR_CANCEL),
                "close request": self.close_window}
        if self.xserver.window_manager:
            ways["alt+F4"] = lambda editor: self.key("alt+F4")
        return ways

    def test_cancel_and_close_box_store_nothing(self):
        stored = ini_bytes({"6": "alpha"})
        for name, leave in self.ways_out().items():
            for right in (False, True):
                with self.subTest(way=name, right=right):
                    app = self.start_slatewick(settings=stored)
                    slot = 6 if right else 3
                    editor = self.open_editor(app, slot, right=right)
                    self.click(editor, *Layout.EDITOR_TEXT)
                    self.key("ctrl+a")
                    self.type_text("changed")
                    leave(editor)
                    self.window_gone(editor_title(slot))
                    self.assertEqual(stored, app.settings_bytes())
                    # The board takes input again and kept its texts.
                    self.assertEqual("alpha", self.copied(app, 6))
                    self.open_editor(app, 3)

    def test_escape_does_not_close_and_enter_in_text_box_does_not_confirm(self):
        app = self.start_slatewick()
        editor = self.open_editor(app, 1)
        self.key("Escape")  # on the OK button
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("draft")
        self.key("Return", "KP_Enter", "Escape")
        # Keys are handled in order: once the box's text is copied, the keys before it are done.
        self.assertEqual("draft", self.editor_text(editor))
        self.assertEqual([editor], self.windows(editor_title(1)))
        self.assertIsNone(app.settings_bytes())

    def test_board_ignores_presses_while_editor_is_open(self):
        app = self.start_slatewick(settings={"1": "beta"})
        stored = app.settings_bytes()
        editor = self.open_editor(app, 0)
        holder = self.own_clipboard(b"kept")
        self.click(app.window, *Layout.slot(1))  # would copy
        self.click(app.window, *Layout.slot(2))  # would open another editor
        self.right_click(app.window, *Layout.slot(1))
        self.click(app.window, *Layout.ABOUT)
        # Cancel comes after them: once the editor is gone, they have been handled.
        self.click(editor, *Layout.EDITOR_CANCEL)
        self.window_gone(editor_title(0))
        self.assertIsNone(holder.poll(), "a slot was copied while the editor was open")
        self.assertEqual(b"kept", self.read_clipboard())
        self.assertEqual([app.window], app.visible_windows())
        self.assertEqual(stored, app.settings_bytes())
        self.assertEqual("beta", self.copied(app, 1))


class EditorBare(Editor, E2ETestCase):
    window_manager = False


class EditorOpenbox(Editor, E2ETestCase):
    window_manager = True


if __name__ == "__main__":
    main()
