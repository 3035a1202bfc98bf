"""Stored texts against a crash: Slatewick killed at any moment around a store leaves its settings
file either as it was or with the new value, never cut short, and the next run stores again in
spite of the lock file that the killed run left behind. And against a settings file that is no file
(a named pipe, a link to a device) or far too large for one, at the start or swapped in while the
editor is open: the window comes with empty buttons, a store is refused with a message that says
why, and what stands in the file's place is never replaced."""

import os
import random
import signal
import subprocess
import time

from layout import Layout
from program import binary_path, editor_title
from settingsfile import SECTION, ini_bytes, parse_ini
from test_accessibility import ScreenReaderCase
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT, wait_until

# Slot 6 holds a long text, so that every store writes a sizeable file.
INITIAL = {str(slot): "initial %d" % slot for slot in range(8)}
INITIAL["6"] = "long " * 40000


class StoreCrash(E2ETestCase):
    def store_slot0(self, app, text):
        """Opens slot 0's editor, replaces its text and has OK pressed; returns the xdotool
        process that presses it, possibly before the press has arrived."""
        self.right_click(app.window, *Layout.slot(0))
        editor = app.editor(0)
        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.key("ctrl+a")
        self.type_text(text)
        return self.xserver.spawn(["xdotool", "key", "Tab", "Return"])

    def assert_whole_file(self, app, allowed):
        values = parse_ini(app.settings_bytes()).get(SECTION, {})
        self.assertIn(values.get("0"), allowed)
        self.assertEqual({k: v for k, v in INITIAL.items() if k != "0"},
                         {k: v for k, v in values.items() if k != "0"})
        return values["0"]

    def test_kill_around_a_store_leaves_old_or_new_value(self):
        app = self.start_slatewick(settings=INITIAL)
        stored = INITIAL["0"]
        for round_ in range(1, 9):
            with self.subTest(round=round_):
                # A store that completes: also after the kill of the round before.
                text = "done %d" % round_
                self.store_slot0(app, text).wait(DEFAULT_TIMEOUT)
                self.window_gone(editor_title(0))
                stored = self.assert_whole_file(app, {text})

                # A store with a kill close behind its OK.
                text = "killed %d" % round_
                press = self.store_slot0(app, text)
                time.sleep(random.uniform(0, 0.06))  # not a check: a varying moment to kill
                os.kill(app.proc.pid, signal.SIGKILL)
                app.wait_exit()
                press.wait(DEFAULT_TIMEOUT)
                stored = self.assert_whole_file(app, {stored, text})

                app.start()
                self.click(app.window, *Layout.slot(0))
                self.wait_until(lambda: self.read_clipboard() == stored.encode("utf-8"),
                                message="the next run copies %r" % stored)


class NoSettingsFile(ScreenReaderCase):
    """What a screen reader hears tells the empty buttons and the refusal's words."""

    @staticmethod
    def put_in_place(app, kind):
        """Puts what kind names where the settings file is."""
        if os.path.lexists(app.settings_path):
            os.remove(app.settings_path)
        if kind == "named pipe":
            os.mkfifo(app.settings_path)
        elif kind == "link to /dev/zero":
            os.symlink("/dev/zero", app.settings_path)
        else:  # a sparse file of 2 GiB that starts as a settings file would
            with open(app.settings_path, "wb") as f:
                f.write(ini_bytes({"0": "alpha"}))
                f.truncate(2 << 30)

    @staticmethod
    def identity(app):
        info = os.lstat(app.settings_path)
        return (info.st_mode, info.st_ino, info.st_size, info.st_mtime_ns)

    def refusal(self, reader):
        """The words of the message that a store was refused, once it shows."""
        found = wait_until(lambda: [name for _, name in reader.objects() or []
                                    if "was not saved" in (name or "")], timeout=20)
        if not found:
            self.fail("no message that the text was not saved; the screen reader saw %s"
                      % reader.objects())
        return found[0]

    def test_the_window_comes_with_empty_buttons_and_a_store_says_why_not(self):
        for kind, reason in (("named pipe", "it is a named pipe, not a file"),
                             ("link to /dev/zero", "it is a device, not a file"),
                             ("sparse file of 2 GiB", "it is larger than 64 MiB")):
            with self.subTest(kind=kind):
                app, reader = self.start_accessible(
                    prepare=lambda app, kind=kind: self.put_in_place(app, kind))
                try:
                    before = self.identity(app)
                    reader.wait_for_names(self, ["Button %d, empty" % n for n in range(1, 9)],
                                          "eight empty buttons")
                    # The primary instance answers secondary ones at once.
                    result = subprocess.run([binary_path(), "--copy", "1"], env=app.env,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            timeout=20)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"button 1 is empty", result.stderr)

                    self.click(app.window, *Layout.slot(0))
                    editor = app.editor(0)
                    self.focus(editor)
                    self.type_text("new")
                    self.click(editor, *Layout.EDITOR_OK)
                    words = self.refusal(reader)
                    self.assertIn("Could not save to %s: %s" % (app.settings_path, reason), words)
                    self.assertEqual(self.identity(app), before)
                    self.assertEqual(self.windows(editor_title(0)), [editor])
                finally:
                    app.stop()

    def test_a_file_swapped_in_while_the_editor_is_open_is_left_and_the_text_kept(self):
        for kind, reason in (("named pipe", "it is a named pipe, not a file"),
                             ("link to /dev/zero", "it is a device, not a file")):
            with self.subTest(kind=kind):
                app, reader = self.start_accessible(settings={"0": "alpha"})
                try:
                    self.right_click(app.window, *Layout.slot(0))
                    editor = app.editor(0)
                    self.focus(editor)
                    self.click(editor, *Layout.EDITOR_TEXT)
                    self.key("ctrl+a")
                    self.type_text("changed")
                    self.put_in_place(app, kind)
                    before = self.identity(app)
                    self.click(editor, *Layout.EDITOR_OK)
                    self.assertIn(reason, self.refusal(reader))
                    self.assertEqual(self.identity(app), before)
                    self.assertTrue(app.alive())

                    # Once the file is back, the same OK stores the text the editor kept.
                    box = [w for w in self.windows("Slatewick") if w != app.window]
                    self.assertEqual(len(box), 1)
                    self.close_window(box[0])
                    self.wait_until(lambda: box[0] not in app.visible_windows(),
                                    message="the message closed")
                    os.remove(app.settings_path)
                    app.write_settings({"0": "alpha"})
                    self.click(editor, *Layout.EDITOR_OK)
                    self.window_gone(editor_title(0))
                    self.assertEqual(app.slot_values(), {"0": "changed"})
                finally:
                    app.stop()


if __name__ == "__main__":
    main()
