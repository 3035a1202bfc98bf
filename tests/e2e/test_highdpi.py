"""Slatewick at twice the pixel density: at QT_SCALE_FACTOR=2 every window is exactly twice its
size at 96 dpi."""

import os

from layout import Layout
from program import Slatewick, binary_path, editor_title
from testcase import E2ETestCase, main


class HighDpiTest(E2ETestCase):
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
        app = Slatewick(self.xserver, binary_path())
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
        self.window_gone(editor_title(0))

        known = self.visible_windows(app)
        self.click(app.window, *scaled(Layout.ABOUT))
        about = self.new_window(app, known)
        self.assert_size(about, twice(Layout.ABOUT_CLIENT_SIZE))
        self.save_screenshot(about, "about")

    def save_screenshot(self, window, name):
        """Keeps a picture for a person to look at when SLATEWICK_SHOTS names a folder."""
        folder = os.environ.get("SLATEWICK_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.screenshot(os.path.join(folder, "scale2-%s.png" % name), window)


if __name__ == "__main__":
    main()
