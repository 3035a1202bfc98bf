"""Slatewick as a screen reader sees it over AT-SPI, and in other languages.

The screen reader (atspi.py) is a child process on Debian's python3 with pyatspi's Atspi bindings,
on a session bus of the test's own: it lists the program's accessible objects by role and name, it
presses buttons through their accessible action, as Orca does, and it listens for the
notifications that a screen reader speaks as they come into view.
"""

import os
import subprocess
import time

from atspi import SYSTEM_PYTHON, ScreenReader, SessionBus, accessible_env, reader_available
from layout import Layout
from program import Slatewick, binary_path, editor_title, helper
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, kill


class ScreenReaderCase(E2ETestCase):
    """A session bus with the accessibility bus on it, and programs started to talk to it."""

    def setUp(self):
        super().setUp()
        if not reader_available():
            self.fail("dbus-daemon, python3-gi or gir1.2-atspi-2.0 is missing: run scripts/deps.sh")
        self.bus = SessionBus(self.xserver.env())
        self.addCleanup(self.bus.stop)

    def start_accessible(self, settings=None, env=None, prepare=None):
        """A run that talks to the screen reader; env is added to its environment, and prepare,
        if given, is called with the run just before it starts."""
        app = Slatewick(self.xserver, binary_path(), settings)
        self.addCleanup(app.stop)
        app.env.update(accessible_env(self.bus))
        app.env.pop("NO_AT_BRIDGE", None)
        if env:
            app.env.update(env)
        if prepare:
            prepare(app)
        app.start()
        return app, ScreenReader(self.bus, app.proc.pid)


class ScreenReaderTest(ScreenReaderCase):
    def test_board_names_every_slot_and_the_clipboard(self):
        app, reader = self.start_accessible(settings={"0": "alpha", "3": " ", "7": "Tom & Jerry"})
        expected = {
            0: "Button 1: alpha", 1: "Button 2, empty", 2: "Button 3, empty", 3: "Button 4:  ",
            4: "Button 5, empty", 5: "Button 6, empty", 6: "Button 7, empty", 7: "Button 8: Tom & Jerry"}
        objects = reader.wait_for_names(self, list(expected.values()), "the slot names")
        buttons = [name for role, name in objects if role == "push button"]
        self.assertCountEqual(buttons, list(expected.values()) + ["About Slatewick"])
        self.assertIn(("frame", "Slatewick"), objects)

        # Pressing a filled slot copies it, and the clipboard display's name follows.
        reader.press("Button 1: alpha")
        objects = reader.wait_for_names(self, ["Clipboard: alpha"], "the copied text")
        self.assertIn(("label", "Clipboard: alpha"), objects)
        reader.press("Button 8: Tom & Jerry")
        reader.wait_for_names(self, ["Clipboard: Tom & Jerry"], "the next copied text")
        self.assertEqual(self.read_clipboard(), b"Tom & Jerry")

    def test_screen_reader_fills_an_empty_slot(self):
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["Button 2, empty"], "the empty slot")
        reader.press("Button 2, empty")
        editor = app.editor(1)
        objects = reader.wait_for_names(self, ["Name:"], "the editor's text box")
        self.assertIn(("text", "Name:"), objects)
        self.assertIn(("dialog", "Slatewick, button 2"), objects)

        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("beta")
        reader.press("OK")
        self.window_gone(editor_title(1))
        reader.wait_for_names(self, ["Button 2: beta"], "the slot's new name")
        self.assertEqual(app.slot_values().get("1"), "beta")

    def test_program_name_and_shortcut_hints(self):
        app, reader = self.start_accessible(settings={"2": "gamma"})
        reader.wait_for_names(self, ["Button 3: gamma"], "the slot names")
        objects = reader.described_objects()
        # Assistive tools list the program by its own name, as task bars do.
        self.assertEqual(objects[0][:2], ("application", "Slatewick"))
        # Each slot names its desktop-wide shortcut, held on this display.
        buttons = {name: description for role, name, description in objects
                   if role == "push button"}
        self.assertEqual(buttons["Button 3: gamma"],
                         "Shortcut: Ctrl+Alt+3; Paste: Ctrl+Alt+Shift+3")
        self.assertEqual(buttons["Button 8, empty"],
                         "Shortcut: Ctrl+Alt+8; Paste: Ctrl+Alt+Shift+8")

    def test_own_copy_is_announced(self):
        app, reader = self.start_accessible(settings={"0": "alpha", "1": "first\nsecond"})
        reader.wait_for_names(self, ["Button 1: alpha"], "the slot names")
        ear = reader.listen(self)
        # Another program's text is shown, not announced.
        self.own_clipboard(b"other")
        reader.wait_for_names(self, ["Clipboard: other"], "another program's text")

        def announced(slot):
            # The listener counts from the moment the program has heard of it: press until then.
            self.click(app.window, *Layout.slot(slot))
            return ear.next(2)

        self.assertEqual(self.wait_until(lambda: announced(0), 20, "a notification"),
                         "Clipboard: alpha")
        self.assertEqual(self.read_clipboard(), b"alpha")
        # What is heard is the line as shown: the first line of the text. (The presses made
        # while the listener was being registered may still be on their way.)
        self.click(app.window, *Layout.slot(1))
        heard = [ear.next(DEFAULT_TIMEOUT)]
        while heard[-1] == "Clipboard: alpha":
            heard.append(ear.next(DEFAULT_TIMEOUT))
        self.assertEqual(heard[-1], "Clipboard: first", heard)

    def test_paste_into_another_program_is_announced(self):
        app, reader = self.start_accessible(settings={"0": "alpha"})
        reader.wait_for_names(self, ["Button 1: alpha"], "the slot names")
        target = self.xserver.spawn([helper("slatewick-lineedit"), "another program"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.focus(self.find_window("another program"))
        ear = reader.listen(self)

        def announced():
            # The listener counts from the moment the program has heard of it: paste until then.
            self.key("ctrl+alt+shift+1")
            return ear.next(2)

        self.assertEqual(self.wait_until(announced, 20, "a notification"), "Pasted: alpha")
        self.assertIsNone(target.poll())

    def test_shortcut_copy_is_announced_after_the_keys(self):
        """The shortcut's key grab takes the focus from the focused program until the keys go up,
        and a screen reader reads that program again when it comes back: the copy is announced
        after that, not cut off by it."""
        app, reader = self.start_accessible(settings={"0": "alpha", "1": "beta"})
        reader.wait_for_names(self, ["Button 1: alpha"], "the slot names")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pastetargets.py")
        env = dict(self.xserver.env(), **accessible_env(self.bus))
        env.pop("NO_AT_BRIDGE", None)
        target = subprocess.Popen([SYSTEM_PYTHON, script, "gtk", "another program"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.addCleanup(kill, target)
        self.focus(self.find_window("another program"))
        ear = reader.listen(self, others=[target.pid])

        def announced():
            # The listener counts from the moment the program has heard of it: copy until then.
            self.key("ctrl+alt+1")
            return ear.next(2)

        self.assertEqual(self.wait_until(announced, 20, "a notification"), "Clipboard: alpha")
        while ear.next(1, kind=None) is not None:
            pass

        self.xserver.run(["xdotool", "keydown", "ctrl+alt+2"])
        self.wait_until(lambda: self.read_clipboard() == b"beta", message="the copy of slot 2")
        # A second of the keys held down (the server repeats the 2 meanwhile).
        held, until = [], time.monotonic() + 1
        while (event := ear.next(until - time.monotonic(), kind=None)) is not None:
            held.append(event)
        self.assertNotIn("notification", [event["kind"] for event in held], held)
        self.xserver.run(["xdotool", "keyup", "2", "alt", "ctrl"])
        heard = []
        while not heard or heard[-1]["kind"] != "notification":
            event = ear.next(DEFAULT_TIMEOUT, kind=None)
            self.assertIsNotNone(event, "no announcement after %s, %s" % (held, heard))
            heard.append(event)
        self.assertEqual(heard[-1]["name"], "Clipboard: beta")
        # The other program was deactivated by the grab and is active again before it.
        kinds = [event["kind"] for event in held + heard]
        self.assertIn("deactivate", kinds, kinds)
        self.assertEqual(kinds[-2], "activate", kinds)
        self.assertIsNone(target.poll())

    def test_cut_paste_is_announced(self):
        """The editor's word on a paste it had to cut is spoken, not only shown."""
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["Button 2, empty"], "the empty slot")
        self.click(app.window, *Layout.slot(1))
        editor = app.editor(1)
        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        ear = reader.listen(self)
        self.own_clipboard(b"x" * 5000)

        def announced():
            # The listener counts from the moment the program has heard of it: paste until then,
            # each time over the whole box.
            self.key("ctrl+a", "ctrl+v")
            return ear.next(2)

        self.assertEqual(self.wait_until(announced, 20, "a notification"),
                         "Pasted in part: a button holds 4,096 characters at most.")

    def test_about_window_reads_its_notes(self):
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["About Slatewick"], "the about button")
        reader.press("About Slatewick")

        def about_dialog():
            return [o for o in reader.described_objects() or []
                    if o[:2] == ("dialog", "About Slatewick")]

        found = self.wait_until(about_dialog, 20, "the about window as a dialog")
        description = found[0][2]
        for note in ("usage:", "1. click a button.", "2. enter a value and click ok.",
                     "7. the line at the top of the window shows what is in your clipboard now."):
            self.assertIn(note, description)


class LanguageTest(ScreenReaderCase):
    """The program in the user's language, Qt's own texts (a text box's menu) included."""

    LANGUAGES = (
        # name, environment, editor caption, Cancel, a slot's name, Qt's description of a press,
        # the slot's shortcut hints (Qt's key names), what `slatewick --copy 9` says
        ("de", {"LANG": "de_DE.UTF-8"},
         "Slatewick, Schaltfläche 2", "Abbrechen", "Schaltfläche 2, leer", "Aktion auslösen",
         "Tastenkürzel: Strg+Alt+2; Einfügen: Strg+Alt+Umschalt+2",
         "Slatewick: --copy erwartet eine Schaltflächennummer von 1 bis 8, nicht „9“"),
        ("fr", {"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr"},
         "Slatewick, bouton 2", "Annuler", "Bouton 2, vide", "Déclenche l'action",
         "Raccourci\u00a0: Ctrl+Alt+2; Coller\u00a0: Ctrl+Alt+Maj+2",
         "Slatewick\u00a0: --copy attend un numéro de bouton de 1 à 8, pas «\u00a09\u00a0»"),
        ("en", {"LANG": "en_GB.UTF-8"},
         "Slatewick, button 2", "Cancel", "Button 2, empty", "Triggers the action",
         "Shortcut: Ctrl+Alt+2; Paste: Ctrl+Alt+Shift+2",
         'Slatewick: --copy takes a button number from 1 to 8, not "9"'),
    )

    def save_shot(self, name, window=None):
        """With SLATEWICK_SHOTS naming a folder, the screen (or a window) as <name>.png there, as
        the desktop draws it: the screenshots a translator checks a translation's fit by."""
        folder = os.environ.get("SLATEWICK_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.screenshot(os.path.join(folder, name + ".png"), window)

    def test_captions_in_the_desktops_language(self):
        for name, env, caption, cancel, slot_name, press, hints, refusal in self.LANGUAGES:
            with self.subTest(language=name):
                # The desktop names the language; the locale need not be installed for it.
                app, reader = self.start_accessible(env=dict(env, LC_ALL=""))
                try:
                    reader.wait_for_names(self, [slot_name], "the slot names in " + name)
                    # Qt's own texts come in the same language (a text box's menu shows them too).
                    self.assertIn(press, reader.actions(slot_name))
                    self.wait_until(lambda: ("push button", slot_name, hints)
                                    in (reader.described_objects() or []),
                                    message="the slot's shortcut hints")
                    self.save_shot("e2e-board-" + name, app.window)

                    def new_window(before, what):
                        """The program's one window that was not among before, once shown."""
                        found = self.wait_until(lambda: set(self.xserver.search(
                            "--pid", str(app.proc.pid))) - before, message=what)
                        self.assertEqual(len(found), 1, what)
                        return found.pop()

                    board = {app.window}
                    self.click(app.window, *Layout.slot(1))
                    objects = reader.wait_for_names(self, [caption, cancel], "the editor")
                    self.assertIn(("dialog", caption), objects)
                    self.assertIn(("push button", cancel), objects)
                    editor = new_window(board, "the editor")
                    self.save_shot("e2e-editor-" + name)
                    # The text box's menu, in Qt's own texts.
                    self.right_click(editor, *Layout.EDITOR_TEXT)
                    new_window(board | {editor}, "the text box's menu")
                    self.save_shot("e2e-menu-" + name)
                    self.key("Escape")
                    self.click(editor, *Layout.EDITOR_CANCEL)
                    self.wait_until(lambda: editor not in self.xserver.search(
                        "--pid", str(app.proc.pid)), message="the editor closed")

                    self.click(app.window, *Layout.ABOUT)
                    about = new_window(board, "the about window")
                    self.save_shot("e2e-about-" + name)
                    self.click(about, *Layout.ABOUT_OK)

                    # The command line answers in the same language.
                    result = subprocess.run([binary_path(), "--copy", "9"], env=app.env,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            timeout=STARTUP_TIMEOUT)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(refusal, result.stderr.decode())
                finally:
                    app.stop()


if __name__ == "__main__":
    main()
