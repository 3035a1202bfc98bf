"""Stored texts against a crash: Slatewick killed at any moment around a store leaves its settings
file either as it was or with the new value, never cut short, and the next run stores again in
spite of the lock file that the killed run left behind."""

import os
import random
import signal
import time

from layout import Layout
from program import editor_title
from settingsfile import SECTION, parse_ini
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT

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


if __name__ == "__main__":
    main()
