"""Slatewick as a screen reader sees it over AT-SPI, and at twice the pixel density.

The screen reader is a child process on Debian's python3 with pyatspi's Atspi bindings, on a
session bus of the test's own: it lists the program's accessible objects by role and name, and it
presses buttons through their accessible action, as Orca does.
"""

import os

import harness
from atspi import ScreenReader, SessionBus, accessible_env, reader_available
from harness import Layout


class ScreenReaderTest(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        if not reader_available():
            self.fail("dbus-daemon, python3-gi or gir1.2-atspi-2.0 is missing: run scripts/deps.sh")
        self.bus = SessionBus(self.xserver.env())
        self.addCleanup(self.bus.stop)

    def start_accessible(self, settings=None):
        app = harness.Slatewick(self.xserver, harness.binary_path(), settings)
        self.addCleanup(app.stop)
        app.env.update(accessible_env(self.bus))
        app.env.pop("NO_AT_BRIDGE", None)
        app.start()
        return app, ScreenReader(self.bus, app.proc.pid)

    def test_board_names_every_slot_and_the_clipboard(self):
        app, reader = self.start_accessible(settings={"0": "alpha", "3": " ", "7": "Tom & Jerry"})
        expected = {
            0: "Slot 1: alpha", 1: "Slot 2, empty", 2: "Slot 3, empty", 3: "Slot 4:  ",
            4: "Slot 5, empty", 5: "Slot 6, empty", 6: "Slot 7, empty", 7: "Slot 8: Tom & Jerry"}
        objects = reader.wait_for_names(self, list(expected.values()), "the slot names")
        buttons = [name for role, name in objects if role == "push button"]
        self.assertCountEqual(buttons, list(expected.values()) + ["About Slatewick"])
        self.assertIn(("frame", "Slatewick"), objects)

        # Pressing a filled slot copies it, and the clipboard display's name follows.
        reader.press("Slot 1: alpha")
        objects = reader.wait_for_names(self, ["Clipboard: alpha"], "the copied text")
        self.assertIn(("label", "Clipboard: alpha"), objects)
        reader.press("Slot 8: Tom & Jerry")
        reader.wait_for_names(self, ["Clipboard: Tom & Jerry"], "the next copied text")
        self.assertEqual(self.read_clipboard(), b"Tom & Jerry")

    def test_screen_reader_fills_an_empty_slot(self):
        app, reader = self.start_accessible()
        reader.wait_for_names(self, ["Slot 2, empty"], "the empty slot")
        reader.press("Slot 2, empty")
        editor = app.editor(1)
        objects = reader.wait_for_names(self, ["Name:"], "the editor's text box")
        self.assertIn(("text", "Name:"), objects)
        self.assertIn(("dialog", "Slatewick, button 2"), objects)

        self.focus(editor)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.type_text("beta")
        reader.press("OK")
        self.window_gone(harness.editor_title(1))
        reader.wait_for_names(self, ["Slot 2: beta"], "the slot's new name")
        self.assertEqual(app.slot_values().get("1"), "beta")


class HighDpiTest(harness.E2ETestCase):
    """At QT_SCALE_FACTOR=2 every window is exactly twice its size at 96 dpi."""

    def visible_windows(self, app):
        """The program's visible top-level windows."""
        result = self.xserver.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1",
                                   "--pid", str(app.proc.pid)], check=False)
        return {int(w) for w in result.stdout.split()}

    def new_window(self, app, known):
        """The one visible window of the program that is not among known; waits for it."""
        return self.wait_until(
            lambda: (lambda w: w.pop() if len(w) == 1 else None)(self.visible_windows(app) - known),
            message="a new window of slatewick")

    def assert_size(self, window, size):
        self.wait_until(lambda: self.geometry(window)[2:] == size, message="size %s" % (size,))

    def test_every_window_doubles(self):
        app = harness.Slatewick(self.xserver, harness.binary_path())
        self.addCleanup(app.stop)
        app.env["QT_SCALE_FACTOR"] = "2"
        app.start()
        twice = lambda size: (size[0] * 2, size[1] * 2)  # noqa: E731
        scaled = lambda point: (point[0] * 2, point[1] * 2)  # noqa: E731
        self.assert_size(app.window, twice(Layout.CLIENT_SIZE))
        self.save_screenshot(app.window, "main")

        self.click(app.window, *scaled(Layout.slot(0)))
        editor = app.editor(0)
        self.assert_size(editor, twice(Layout.EDITOR_CLIENT_SIZE))
        self.save_screenshot(editor, "editor")
        self.click(editor, *scaled(Layout.EDITOR_CANCEL))
        self.window_gone(harness.editor_title(0))

        known = self.visible_windows(app)
        self.click(app.window, *scaled(Layout.ABOUT))
        about = self.new_window(app, known)
        self.assert_size(about, (4155 // 15 * 2, 5310 // 15 * 2))
        self.save_screenshot(about, "about")

    def save_screenshot(self, window, name):
        """Keeps a picture for a person to look at when SLATEWICK_SHOTS names a folder."""
        folder = os.environ.get("SLATEWICK_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.screenshot(os.path.join(folder, "scale2-%s.png" % name), window)


if __name__ == "__main__":
    harness.main()
