"""The clipboard display of the real program under Xvfb: Label1 follows what other programs put
on the clipboard, and a clipboard owner that answers late, never, slowly or not at all any more
never stops the window from answering.

The program runs as slatewick-probed, the same program with a probe linked in that writes what
Label1 shows to a file. The misbehaving owners are slatewick-clipowner. Both are built in
owners/ under this test's build folder ($SLATEWICK_E2E_HELPERS names another folder).
"""

import json
import os
import select
import subprocess
import tempfile
import time

import harness
from harness import Layout, editor_title

MASK = "\u2022" * 8
LABEL_GEOMETRY = [160, 24, 129, 17]
BIG_FIRST_LINE = "the first line of a big text"


def helper(name):
    folder = os.environ.get("SLATEWICK_E2E_HELPERS") or os.path.join(os.getcwd(), "owners")
    path = os.path.join(folder, name)
    if not os.access(path, os.X_OK):
        raise RuntimeError("%s not found: build the tests, or set SLATEWICK_E2E_HELPERS" % path)
    return path


def big_text(size=2_000_000):
    return (BIG_FIRST_LINE + "\n").encode() + b"x" * size


class ClipboardCase(harness.E2ETestCase):

    def start_probed(self, settings=None):
        """Starts a run of slatewick-probed; one run at a time, as start_slatewick does."""
        for earlier in self._runs:
            self._stop_and_check(earlier)
        app = harness.Slatewick(self.xserver, helper("slatewick-probed"), settings)
        self._runs.append(app)
        app.probe_path = os.path.join(app.home, "label.json")
        app.env["SLATEWICK_LABEL_PROBE"] = app.probe_path
        self.addCleanup(self._stop_and_check, app)
        app.start()
        return app

    def label(self, app):
        """What Label1 shows ({"text", "geometry", "plain", "shown": every text so far}), or None
        before the first report."""
        try:
            with open(app.probe_path, "rb") as f:
                return json.loads(f.read().decode("utf-8"))
        except (FileNotFoundError, ValueError):
            return None

    def wait_label(self, app, text, timeout=harness.DEFAULT_TIMEOUT):
        def shows():
            state = self.label(app)
            return state is not None and state["text"] == text

        self.wait_until(shows, timeout, "Label1 showing %r (last: %r)" % (text, self.label(app)))
        state = self.label(app)
        self.assertEqual(state["geometry"], LABEL_GEOMETRY)
        self.assertTrue(state["plain"])

    def start_owner(self, data, *options):
        """slatewick-clipowner with options, holding data; returns once it owns the clipboard.
        What it writes to its standard error is in the file owner.errors."""
        owner_errors = tempfile.TemporaryFile()
        self.addCleanup(owner_errors.close)
        owner = self.xserver.spawn([helper("slatewick-clipowner")] + list(options),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=owner_errors, bufsize=0)
        owner.errors = owner_errors
        self.addCleanup(owner.stdout.close)
        owner.stdin.write(data)
        owner.stdin.close()
        self.assertEqual(self.owner_says(owner), b"owning", "the owner did not take the clipboard")
        return owner

    def owner_says(self, owner, timeout=harness.DEFAULT_TIMEOUT):
        """The owner's next line, or None. Its output is unbuffered, so select() sees every line."""
        ready, _, _ = select.select([owner.stdout], [], [], timeout)
        return owner.stdout.readline().strip() if ready else None

    def owner_until(self, owner, word, timeout=harness.DEFAULT_TIMEOUT):
        """The owner's lines up to the next that starts with word; fails if it does not say that in
        time."""
        said = []
        deadline = time.monotonic() + timeout
        while not said or said[-1].split()[0] != word:
            line = self.owner_says(owner, max(deadline - time.monotonic(), 0))
            if not line:  # None: nothing in time; b"": its output has ended
                self.fail("the owner did not say %r (it said %r)" % (word, said))
            said.append(line)
        return said

    def assert_window_answers(self, app):
        """The window takes input: a right-button press on slot 1 opens its editor, which then
        closes. Leaves the clipboard alone."""
        self.right_click(app.window, *Layout.slot(0))
        editor = self.find_window(editor_title(0))
        self.close_window(editor)
        self.window_gone(editor_title(0))

    def assert_slot_press_copies(self, app):
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="slot 1 copied")
        self.wait_label(app, "alpha")


class LabelFollowsTheClipboard(ClipboardCase):

    def test_other_programs_and_slot_presses(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.wait_label(app, "")

        self.own_clipboard(b"from xclip")
        self.wait_label(app, "from xclip")

        xsel = self.xserver.spawn(["xsel", "--nodetach", "-b", "-i"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xsel.stdin.write("<b>bold</b> \u00e9t\u00e9\nsecond line".encode())
        xsel.stdin.close()
        self.wait_label(app, "<b>bold</b> \u00e9t\u00e9")

        self.assert_slot_press_copies(app)

        # Only a picture: no text to show.
        with tempfile.NamedTemporaryFile(suffix=".png") as picture:
            self.xserver.run(["convert", "-size", "4x4", "xc:red", picture.name], timeout=30)
            self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard", "-t",
                                "image/png", picture.name],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.wait_label(app, "")

        # xclip serves one incremental transfer at a time and drops other requests meanwhile, so
        # only the label is asked here.
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        holder.stdin.write(big_text())
        holder.stdin.close()
        self.wait_label(app, BIG_FIRST_LINE)

    def test_follows_while_the_editor_is_open(self):
        app = self.start_probed()
        self.click(app.window, *Layout.slot(3))
        editor = self.find_window(editor_title(3))
        self.own_clipboard(b"while editing")
        self.wait_label(app, "while editing")

        # A copy in the editor's text box: the program reads its own offer over X without
        # waiting for itself.
        self.click(editor, *Layout.EDITOR_TEXT)
        self.focus(editor)
        self.type_text("typed here")
        self.key("ctrl+a", "ctrl+c")
        self.wait_label(app, "typed here")
        self.assertEqual(self.read_clipboard(), b"typed here")

    def test_owner_with_a_list_of_targets_that_says_nothing(self):
        """An empty list of targets, or one that is not made of atoms, counts as no list: the text
        is asked for all the same. Before, the label stayed blank."""
        app = self.start_probed()
        for form in ["empty", "string"]:
            with self.subTest(form):
                self.start_owner(form.encode() + b" list", "--targets-as", form)
                self.wait_label(app, form + " list")

    def test_secret_is_masked_and_slot_presses_are_not(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.start_owner(b"hunter2", "--secret")
        self.wait_label(app, MASK)
        with open(app.probe_path, "rb") as f:
            self.assertNotIn(b"hunter2", f.read())
        self.assert_slot_press_copies(app)


class MisbehavingOwners(ClipboardCase):
    """Before, each of these froze the window while Qt waited for the owner: up to 5 s for each
    of the requests that one read makes."""

    def test_owner_that_never_answers(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.own_clipboard(b"before")
        self.wait_label(app, "before")
        self.start_owner(b"never sent", "--silent")
        self.assert_window_answers(app)
        # Nothing can be had from it: once the read gives up, the label is blank.
        self.wait_label(app, "", timeout=30)
        self.assert_slot_press_copies(app)

    def test_window_closes_while_an_owner_keeps_it_waiting(self):
        app = self.start_probed()
        self.start_owner(b"never sent", "--silent")
        self.close_window(app.window)
        self.assertEqual(app.wait_exit(), 0)

    def test_owner_that_answers_late(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.start_owner(b"late text", "--delay", "2000")
        self.assert_window_answers(app)
        self.wait_label(app, "late text", timeout=30)
        self.assert_slot_press_copies(app)

    def test_owner_that_sends_a_large_text_slowly(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.start_owner(big_text(), "--chunk", "16384", "--chunk-delay", "20")
        self.assert_window_answers(app)
        self.wait_label(app, BIG_FIRST_LINE, timeout=60)
        self.assert_slot_press_copies(app)

    def test_read_overtaken_by_a_newer_change_is_dropped(self):
        app = self.start_probed()
        owner = self.start_owner(b"stale text", "--text-delay", "2000", "--keep-serving")
        self.assertEqual(self.owner_says(owner).split()[0], b"answered")  # TARGETS, not the text
        self.own_clipboard(b"newer")
        self.wait_label(app, "newer")
        self.owner_until(owner, b"answered")  # the text, too late
        self.own_clipboard(b"final")
        self.wait_label(app, "final")
        self.assertNotIn("stale text", self.label(app)["shown"])

    def test_owner_still_answering_a_dropped_read_is_unharmed(self):
        """The owner goes on answering a read that a newer change has dropped. It writes to the
        window that read asked on, which must still be there: before, Slatewick destroyed it, and
        the owner met an X error (BadWindow); xclip ends on that, and the clipboard loses the text
        it held. Each owner holds its text back until the newer change has come. The window goes
        once the owner is done with it; for one that never answers, it is kept a minute more in
        case the owner is only slow, which is not waited for here."""
        # The held text comes a while after the change, so that the program has seen the change
        # by then: the change reaches it through Qt's X connection, the answer through another.
        cases = [
            ("late answer", b"stale text",
             ["--keep-serving", "--hold-text", "0", "--text-delay", "1000"], b"answered"),
            ("late incremental answer", big_text(),
             ["--keep-serving", "--chunk", "65536", "--hold-text", "0", "--text-delay", "1000"],
             b"sent"),
            ("incremental transfer under way", big_text(),
             ["--keep-serving", "--chunk", "65536", "--hold-text", "2", "--chunk-delay", "50"],
             b"sent"),
            ("no answer at all", b"stale text", ["--hold-text", "0"], b"lost"),
        ]
        for name, stale, options, last_word in cases:
            with self.subTest(name):
                app = self.start_probed(settings={"0": "alpha"})
                owner = self.start_owner(stale, *options)
                window = int(self.owner_until(owner, b"holding")[-1].split()[1])
                self.own_clipboard(b"newer")
                self.wait_label(app, "newer")

                # The owner sends the rest, if anything, and exits without an X error.
                self.assertIn(b"lost", self.owner_until(owner, last_word, timeout=60))
                status = owner.wait(timeout=harness.DEFAULT_TIMEOUT)
                owner.errors.seek(0)
                self.assertEqual((status, owner.errors.read()), (0, b""), "the owner's end")
                if last_word != b"lost":
                    self.wait_until(lambda: self.xserver.run(["xwininfo", "-id", str(window)],
                                                             check=False).returncode != 0,
                                    30, "the window of the dropped read gone")

                self.assert_window_answers(app)
                self.assert_slot_press_copies(app)
                # The dropped read gave nothing: the label went from the newer text to the slot.
                shown = self.label(app)["shown"]
                self.assertEqual(shown[shown.index("newer"):], ["newer", "alpha"])

    def test_owner_that_answers_after_the_read_gave_up(self):
        """The owner answers only after the read has stopped waiting for it, 5 s on. It writes to
        the window that read asked on, which must still be there: before, Slatewick destroyed it
        as it gave up, the owner met an X error (BadWindow), and an owner like xclip ends on that
        and the clipboard loses its text. The window goes once the owner is done with it."""
        # What the owner says up to its last answer.
        cases = [
            ("late list of targets", b"late text", ["--delay", "6500"], [b"answered"]),
            ("late text", b"late text", ["--text-delay", "6500"], [b"answered", b"answered"]),
            ("late incremental text", big_text(), ["--chunk", "65536", "--text-delay", "6500"],
             [b"answered", b"answered", b"sent"]),
            ("incremental transfer that stalls", big_text(70_000),
             ["--chunk", "65536", "--chunk-delay", "6500"], [b"answered", b"answered", b"sent"]),
        ]
        for name, text, options, words in cases:
            with self.subTest(name):
                app = self.start_probed(settings={"0": "alpha"})
                self.own_clipboard(b"before")
                self.wait_label(app, "before")
                owner = self.start_owner(text, *options)
                said = []
                for word in words:
                    said += self.owner_until(owner, word, timeout=60)
                window = int(said[0].split()[1])
                # The read gave nothing, and its window goes once the owner is done with it.
                self.wait_label(app, "", timeout=30)
                self.wait_until(lambda: self.xserver.run(["xwininfo", "-id", str(window)],
                                                         check=False).returncode != 0,
                                30, "the window of the read gone")
                self.assertIsNone(owner.poll(), "the owner still holds the clipboard")

                self.assert_window_answers(app)
                # The slot press takes the clipboard from the owner, which ends without an error.
                self.assert_slot_press_copies(app)
                status = owner.wait(timeout=harness.DEFAULT_TIMEOUT)
                owner.errors.seek(0)
                self.assertEqual((status, owner.errors.read()), (0, b""), "the owner's end")
                shown = self.label(app)["shown"]
                self.assertEqual(shown[shown.index("before"):], ["before", "", "alpha"])

    def test_text_past_the_size_bound(self):
        """Only the start of a text is kept, yet the transfer runs to its end: the owner is free to
        serve the next reader in full."""
        # Two-byte characters, with the bound falling inside one of them.
        long_line = "a" + "\u00e9" * 5000
        cases = [
            ("incremental", big_text(), BIG_FIRST_LINE, ["--chunk", "262144"]),
            ("long first line", (long_line + "\nrest").encode(), long_line[:512], []),
        ]
        app = self.start_probed()
        for name, text, shown, options in cases:
            with self.subTest(name):
                self.start_owner(text, *options)
                self.wait_label(app, shown, timeout=60)
                self.assertEqual(self.read_clipboard(), text)

    def test_owner_that_vanishes_mid_transfer(self):
        app = self.start_probed(settings={"0": "alpha"})
        self.own_clipboard(b"before")
        self.wait_label(app, "before")
        owner = self.start_owner(big_text(), "--chunk", "4096", "--chunk-delay", "100",
                                 "--vanish-after", "3")
        self.wait_until(lambda: owner.poll() is not None, 30, "the owner gone")
        # Nobody owns the clipboard any more.
        self.wait_label(app, "", timeout=30)
        self.assert_window_answers(app)
        self.assert_slot_press_copies(app)


if __name__ == "__main__":
    harness.main()
