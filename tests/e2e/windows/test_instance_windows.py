"""The primary instance of slatewick.exe under Wine: a later start sends its request to it and ends,
a run that was ended hard leaves the next start free, and nothing of the claim lands in the user's
home folder."""

import glob
import os
import subprocess

import wineapp
from program import MAIN_TITLE, binary_path
from testcase import main
from wineapp import WINE_TIMEOUT, wine_run


def channel_files():
    """Files of the primary instance's claim anywhere under the prefix's user folders."""
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    return sorted(os.path.relpath(path, users)
                  for path in glob.glob(os.path.join(users, "**", "io.github.slatewick*"),
                                        recursive=True))


class WindowsInstance(wineapp.WineTestCase):
    # Without a window manager: Wine 8 leaves the X focus to one where there is one, whatever a
    # program asks, and the test reads what Windows has in the foreground.
    window_manager = False

    @classmethod
    def setUpClass(cls):
        # The prefix is the build's, kept from run to run: what an earlier build left there is not
        # this build's doing.
        users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
        for path in channel_files():
            os.remove(os.path.join(users, path))
        super().setUpClass()

    def later_start(self, app, *args):
        """Starts slatewick.exe again to its end: (exit code, its output)."""
        try:
            result = subprocess.run([wine_run(), binary_path()] + list(args), env=app.env,
                                    cwd=app.home, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=WINE_TIMEOUT)
        except subprocess.TimeoutExpired as error:
            raise AssertionError("slatewick.exe %s did not end" % " ".join(args)) from error
        return result.returncode, result.stdout.decode(errors="replace")

    def foreground(self):
        """The title of the window that Windows has in the foreground."""
        result = wineapp.wine([os.environ["SLATEWICK_FOREGROUND"]])
        return result.stdout.decode("utf-8", errors="replace").strip()

    def test_a_later_start_copies_through_the_primary_instance_and_brings_it_forward(self):
        app = self.start_slatewick(settings={"0": "alpha", "2": "gamma"})
        self.assertEqual(channel_files(), [])
        code, out = self.later_start(app, "--copy", "3")
        self.assertEqual(code, 0, out)
        self.wait_until(lambda: self.read_clipboard() == b"gamma", message="slot 3 copied")

        # Another Windows program's window over it, with the focus; a plain second start brings it
        # back.
        other = self.xserver.spawn([wine_run(), "notepad"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        window = self.find_window("Untitled - Notepad", WINE_TIMEOUT)
        self.click(window, 200, 100)
        self.wait_until(lambda: self.foreground() == "Untitled - Notepad",
                        message="Notepad in the foreground")
        code, out = self.later_start(app)
        self.assertEqual(code, 0, out)
        self.wait_until(lambda: self.foreground() == MAIN_TITLE,
                        message="Slatewick in the foreground")
        self.assertEqual(self.windows(MAIN_TITLE), [app.window])

    def test_a_run_ended_hard_leaves_the_next_start_free(self):
        # The whole Wine session ended at once, as at a crash of everything or the session's end;
        # and the process alone ended by TerminateProcess, as End task does. Wine hands the next
        # process the same pid often: a claim that names its pid would stay taken.
        for name, end in (("wineserver -k", lambda app: wineapp.restart_wineserver()),
                          ("taskkill /f", lambda app: wineapp.wine(
                              ["taskkill", "/f", "/im", "slatewick.exe"]))):
            with self.subTest(end=name):
                app = self.start_slatewick(settings={"0": "alpha"})
                end(app)
                self.wait_until(lambda: not self.windows(MAIN_TITLE), WINE_TIMEOUT,
                                "the window gone")
                app = self.start_slatewick(settings={"0": "alpha"})
                self.assertTrue(app.alive())
                self.assertEqual(channel_files(), [])
                code, out = self.later_start(app, "--copy", "1")
                self.assertEqual(code, 0, out)
                self.wait_until(lambda: self.read_clipboard() == b"alpha", message="slot 1 copied")
                self.assertEqual(self.windows(MAIN_TITLE), [app.window])


if __name__ == "__main__":
    main()
