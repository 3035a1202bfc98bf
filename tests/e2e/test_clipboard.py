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
import signal
import subprocess
import tempfile
import time

from layout import Layout
from program import Slatewick, editor_title, helper
from testcase import E2ETestCase, main
from waiting import DEFAULT_TIMEOUT
from xserver import XServer

MASK = "\u2022" * 8
LABEL_GEOMETRY = [160, 24, 129, 17]
BIG_FIRST_LINE = "the first line of a big text"


def big_text(size=2_000_000):
    return (BIG_FIRST_LINE + "\n").encode() + b"x" * size


class ClipboardCase(E2ETestCase):

    def start_probed(self, settings=None, answer_timeout_ms=None, transfer_timeout_ms=None,
                     prepare=None):
        """Starts an instance of slatewick-probed; one instance at a time, as start_slatewick
        does. The clipboard waits answer_timeout_ms for each answer of an owner (else 5 s) and
        transfer_timeout_ms for a whole transfer (else 30 s). prepare, if given, is called with
        the instance just before it starts."""
        for earlier in self._runs:
            self._stop_and_check(earlier)
        app = Slatewick(self.xserver, helper("slatewick-probed"), settings)
        if prepare:
            prepare(app)
        self._runs.append(app)
        app.probe_path = os.path.join(app.home, "label.json")
        app.env["SLATEWICK_LABEL_PROBE"] = app.probe_path
        if answer_timeout_ms is not None:
            app.env["SLATEWICK_ANSWER_TIMEOUT_MS"] = str(answer_timeout_ms)
        if transfer_timeout_ms is not None:
            app.env["SLATEWICK_TRANSFER_TIMEOUT_MS"] = str(transfer_timeout_ms)
        self.addCleanup(self._stop_and_check, app)
        app.start()
        return app

    def label(self, app):
        """What Label1 shows ({"text", "geometry", "plain", "shown": every text so far}, and
        "editor" and "status": the text in the open editor's box and what its status line says,
        or None), or None before the first report."""
        try:
            with open(app.probe_path, "rb") as f:
                return json.loads(f.read().decode("utf-8"))
        except (FileNotFoundError, ValueError):
            return None

    def wait_label(self, app, text, timeout=DEFAULT_TIMEOUT):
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

    def take_over(self, owner, data):
        """Another program (xclip) takes the clipboard from owner with data; returns once owner
        says it lost it, with what owner said. Unlike own_clipboard(), nothing asks for the
        clipboard meanwhile, so owner holds back nothing but the program's requests."""
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        holder.stdin.write(data)
        holder.stdin.close()
        return self.owner_until(owner, b"lost")

    def release(self, owner):
        """Lets an owner started with --release-on-signal send what it holds back."""
        os.kill(owner.pid, signal.SIGUSR1)

    def x_window_gone(self, window, what):
        self.wait_until(lambda: self.xserver.run(["xwininfo", "-id", str(window)],
                                                 check=False).returncode != 0, 30, what)

    def owner_says(self, owner, timeout=DEFAULT_TIMEOUT):
        """The owner's next line, or None. Its output is unbuffered, so select() sees every line."""
        ready, _, _ = select.select([owner.stdout], [], [], timeout)
        return owner.stdout.readline().strip() if ready else None

    def owner_until(self, owner, word, timeout=DEFAULT_TIMEOUT):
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

    def test_read_refused_while_unfocused_is_made_again_at_the_focus(self):
        """XWayland under wlroots (cage, sway) refuses an X program's read while a Wayland client
        has the keyboard, and cage tells of no change when the focus comes back to the X window:
        the owner here refuses while no window has the focus."""
        app = self.start_probed()
        self.wait_label(app, "")
        # The focus on the root window: no window has it.
        root = self.xserver.run(["xwininfo", "-root"]).stdout.split(b"Window id: ")[1].split()[0]
        self.xserver.run(["xdotool", "windowfocus", str(int(root, 16))])
        self.wait_until(lambda: self.xserver.focused_window() != app.window, message="no focus")
        owner = self.start_owner(b"after the focus", "--refuse-unfocused")
        self.owner_until(owner, b"answered")
        self.wait_label(app, "")
        self.focus(app.window)
        self.wait_label(app, "after the focus")

    def test_owner_with_a_list_of_targets_that_says_nothing(self):
        """An empty list of targets, or one that is not made of atoms, counts as no list: the text
        is asked for all the same, and shown."""
        app = self.start_probed()
        for form in ["empty", "string"]:
            with self.subTest(form):
                self.start_owner(form.encode() + b" list", "--targets-as", form)
                self.wait_label(app, form + " list")

    def test_owner_offering_only_text_plain(self):
        """text/plain is asked for after the UTF-8 targets, and read as UTF-8."""
        app = self.start_probed()
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard", "-t",
                                     "text/plain"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        holder.stdin.write("plain \u00e9t\u00e9".encode())
        holder.stdin.close()
        self.wait_label(app, "plain \u00e9t\u00e9")

    def test_secret_is_masked_and_slot_presses_are_not(self):
        """A password manager's secret shows as a mask; its empty text (KeePassXC clears the
        clipboard so) is a blank line like any empty text."""
        app = self.start_probed(settings={"0": "alpha"})
        self.start_owner(b"hunter2", "--secret")
        self.wait_label(app, MASK)
        with open(app.probe_path, "rb") as f:
            self.assertNotIn(b"hunter2", f.read())
        self.start_owner(b"", "--secret")
        self.wait_label(app, "")
        self.start_owner(b"hunter3", "--secret")
        self.wait_label(app, MASK)
        self.assert_slot_press_copies(app)


class DisplayOption(ClipboardCase):
    """Started with Qt's -display option naming this test's display while $DISPLAY names
    another: everything the program does on X happens on the display the option names."""

    def test_clipboard_and_shortcuts_on_the_display_of_the_option(self):
        elsewhere = XServer().start()
        self.addCleanup(elsewhere.stop)
        elsewhere_holder = elsewhere.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        elsewhere_holder.stdin.write(b"from elsewhere")
        elsewhere_holder.stdin.close()
        self.own_clipboard(b"from here")

        def elsewhere_in_the_environment(app):
            app.env["DISPLAY"] = elsewhere.display
            app.args = ["-display", self.xserver.display]

        app = self.start_probed(settings={"0": "alpha"}, prepare=elsewhere_in_the_environment)
        self.wait_label(app, "from here")
        # The shortcuts are grabbed here, and a press is done with here.
        self.key("ctrl+alt+1")
        self.assertEqual(self.clipboard_change(b"from here"), b"alpha")
        self.wait_label(app, "alpha")
        self.own_clipboard(b"here again")
        self.wait_label(app, "here again")
        self.assertEqual(elsewhere.run(["xclip", "-o", "-selection", "clipboard"],
                                       timeout=3).stdout, b"from elsewhere")
        self.assertEqual(elsewhere.run(["xdotool", "search", "--name", "Slatewick"],
                                       check=False).stdout, b"", "windows on the other display")


class MisbehavingOwners(ClipboardCase):
    """Owners that answer late, never, slowly, twice or not at all any more. The program reads on
    a connection of its own and never waits for them: the window answers all along."""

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

    def test_owner_that_answers_twice(self):
        """A repeated answer to TARGETS is no answer to the request for the text that follows."""
        app = self.start_probed()
        self.start_owner(b"answered twice", "--duplicate-targets")
        self.wait_label(app, "answered twice")

    def test_read_overtaken_by_a_newer_change_is_dropped(self):
        app = self.start_probed()
        owner = self.start_owner(b"stale text", "--hold-text", "0", "--release-on-signal",
                                 "--keep-serving")
        self.owner_until(owner, b"holding")  # the request for the text, after TARGETS
        self.take_over(owner, b"newer")
        self.wait_label(app, "newer")
        self.release(owner)
        self.owner_until(owner, b"answered")  # the text, too late
        self.own_clipboard(b"final")
        self.wait_label(app, "final")
        self.assertNotIn("stale text", self.label(app)["shown"])

    def test_owner_still_answering_a_dropped_read_is_unharmed(self):
        """The owner goes on answering a read that a newer change has dropped. It writes to the
        window that read asked on, which is still there: the program keeps it until the owner is
        done with it, since an owner that meets an X error (BadWindow) may end on it, as xclip
        does, and the clipboard lose the text it held. Each owner holds its text back until the
        program shows the newer text. The window goes once the owner is done with it; for one
        that never answers, it is kept a minute more in case the owner is only slow, which is not
        waited for here."""
        held = ["--keep-serving", "--release-on-signal"]
        cases = [
            ("late answer", b"stale text", held + ["--hold-text", "0"], b"answered"),
            ("late incremental answer", big_text(),
             held + ["--chunk", "65536", "--hold-text", "0"], b"sent"),
            # Small pieces of one long line, so that the text's start is not in when the read
            # is dropped.
            ("incremental transfer under way", b"x" * 70_000,
             held + ["--chunk", "1000", "--hold-text", "2"], b"sent"),
            ("no answer at all", b"stale text", ["--hold-text", "0"], b"lost"),
        ]
        for name, stale, options, last_word in cases:
            with self.subTest(name):
                app = self.start_probed(settings={"0": "alpha"})
                owner = self.start_owner(stale, *options)
                window = int(self.owner_until(owner, b"holding")[-1].split()[1])
                self.take_over(owner, b"newer")
                self.wait_label(app, "newer")
                if "--release-on-signal" in options:
                    self.release(owner)

                # The owner sends the rest, if anything, and exits without an X error.
                if last_word != b"lost":
                    self.owner_until(owner, last_word, timeout=60)
                status = owner.wait(timeout=DEFAULT_TIMEOUT)
                owner.errors.seek(0)
                self.assertEqual((status, owner.errors.read()), (0, b""), "the owner's end")
                if last_word != b"lost":
                    self.x_window_gone(window, "the window of the dropped read gone")

                self.assert_window_answers(app)
                self.assert_slot_press_copies(app)
                # The dropped read gave nothing: the label went from the newer text to the slot.
                shown = self.label(app)["shown"]
                self.assertEqual(shown[shown.index("newer"):], ["newer", "alpha"])

    def test_owner_that_answers_after_the_read_gave_up(self):
        """The owner answers only after the read has stopped waiting for it (1 s here). It writes
        to the window that read asked on, which is still there: the program keeps it until the
        owner is done with it, since an owner like xclip ends on an X error (BadWindow) and the
        clipboard would lose its text. The owner holds back until the label is blank."""
        held = ["--release-on-signal"]
        # What the owner says after it is let go, up to its last answer.
        cases = [
            ("late list of targets", b"late text", held + ["--hold-targets"], [b"answered"]),
            ("late text", b"late text", held + ["--hold-text", "0"], [b"answered"]),
            ("late incremental text", big_text(), held + ["--chunk", "65536", "--hold-text", "0"],
             [b"answered", b"sent"]),
            # Small pieces of one long line, so that the text's start is not in when the read
            # gives up.
            ("incremental transfer that stalls", b"x" * 70_000,
             held + ["--chunk", "1000", "--hold-text", "2"], [b"sent"]),
        ]
        for name, text, options, words in cases:
            with self.subTest(name):
                app = self.start_probed(settings={"0": "alpha"}, answer_timeout_ms=1000)
                self.own_clipboard(b"before")
                self.wait_label(app, "before")
                owner = self.start_owner(text, *options)
                window = int(self.owner_until(owner, b"holding")[-1].split()[1])
                # The read gave nothing; its window goes once the owner is done with it.
                self.wait_label(app, "", timeout=30)
                self.release(owner)
                for word in words:
                    self.owner_until(owner, word, timeout=60)
                self.x_window_gone(window, "the window of the read gone")
                self.assertIsNone(owner.poll(), "the owner still holds the clipboard")

                self.assert_window_answers(app)
                # The slot press takes the clipboard from the owner, which ends without an error.
                self.assert_slot_press_copies(app)
                status = owner.wait(timeout=DEFAULT_TIMEOUT)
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


class EndlessOwners(ClipboardCase):
    """Owners whose incremental transfer never ends. Every transfer is bounded in bytes (256 MiB),
    in pieces (65536, and 1 KiB a piece on average past the first 64) and in time (30 s, 3 s
    here): past any the program stops taking the owner's pieces, which then cost it nothing, and
    the owner waits (and says "stalled")."""

    def test_endless_transfer_is_abandoned(self):
        # How the owner sends, the time bound if not 30 s, and how many pieces it may send at
        # most, if that is the bound met first.
        cases = [
            ("byte bound", ["--chunk", "1048576"], None, None),
            ("time bound", ["--chunk", "4096", "--chunk-delay", "10"], 3000, None),
            # Each piece costs the program as much as a big one: one byte a piece, as fast as
            # the program takes them, is abandoned after a few rather than when its time is up.
            ("piece bound", ["--chunk", "1"], None, 1000),
        ]
        for name, options, transfer_timeout_ms, most_pieces in cases:
            with self.subTest(name):
                app = self.start_probed(settings={"0": "alpha"},
                                        transfer_timeout_ms=transfer_timeout_ms)
                owner = self.start_owner(b"endless\n", "--endless", "--keep-serving",
                                         "--report-stall", "2000", *options)
                self.wait_label(app, "endless", timeout=30)
                # The slot press takes the clipboard back; the owner goes on sending.
                self.assert_slot_press_copies(app)
                pieces = int(self.owner_until(owner, b"stalled", timeout=90)[-1].split()[1])
                if most_pieces:
                    self.assertLess(pieces, most_pieces)
                self.assert_window_answers(app)

    def test_owner_sending_a_byte_now_and_then(self):
        """A byte every 4 s, for ever: each answer comes in time, the whole never does. The read
        gives up (after twice the answer time), and the label stops showing the older text."""
        app = self.start_probed()
        self.own_clipboard(b"older")
        self.wait_label(app, "older")
        self.start_owner(b"d", "--endless", "--chunk", "1", "--chunk-delay", "4000")
        self.wait_label(app, "", timeout=30)

    def test_sixteen_endless_owners_in_a_row(self):
        """Each takes the clipboard from the one before while the program drains that one."""
        app = self.start_probed(settings={"0": "alpha"})
        for i in range(16):
            self.start_owner(b"endless %d\n" % i, "--endless", "--keep-serving", "--chunk", "16")
            self.wait_label(app, "endless %d" % i, timeout=30)
        self.assert_window_answers(app)
        self.assert_slot_press_copies(app)


class EditorPaste(ClipboardCase):
    """The editor's text box pastes through the program's own reader: Ctrl+V, Shift+Insert and
    its menu's Paste never wait for the owner, and the text goes in where the cursor is when it
    comes, in place of the selection then, as a paste does."""

    def open_editor(self, app):
        """Opens slot 4's editor and gives its text box the keyboard."""
        self.click(app.window, *Layout.slot(3))
        editor = app.editor(3)
        self.click(editor, *Layout.EDITOR_TEXT)
        self.focus(editor)
        return editor

    def assert_stored(self, app, editor, text):
        """The box comes to hold text, which OK stores."""
        self.wait_until(lambda: self.label(app)["editor"] == text,
                        message="the text pasted (last: %r)" % self.label(app))
        self.click(editor, *Layout.EDITOR_OK)
        self.wait_until(lambda: app.slot_values().get("3") == text, message="the text stored")

    def test_paste_waits_for_no_owner(self):
        # The keys (None: the menu's Paste), and the text that results.
        cases = [
            ("ctrl+v", ["ctrl+v"], "acpasted"),
            ("shift+Insert", ["shift+Insert"], "acpasted"),
            ("menu", None, "acpasted"),
            ("two pastes", ["ctrl+v", "ctrl+v"], "acpastedpasted"),
        ]
        for name, keys, result in cases:
            with self.subTest(name):
                # The silent owner is waited for longer than the test takes.
                app = self.start_probed(answer_timeout_ms=120_000)
                editor = self.open_editor(app)
                self.type_text("ab")
                self.key("shift+Left")  # "b" selected
                self.start_owner(b"never sent", "--silent")
                if keys is None:
                    windows = len(app.visible_windows())
                    self.right_click(editor, *Layout.EDITOR_TEXT)
                    self.wait_until(lambda: len(app.visible_windows()) > windows,
                                    message="the text box's menu")
                    self.key("p")
                else:
                    self.key(*keys)
                # Typed while the paste waits: it replaces the selection, and the paste comes
                # after it. Then another program takes the clipboard, and the paste gives its text.
                self.type_text("c")
                self.own_clipboard(b"pasted")
                self.assert_stored(app, editor, result)

    def test_middle_click_waits_for_no_owner(self):
        """A middle-click pastes the text selected last (PRIMARY) through the program's reader
        too, where it was clicked: typed text before that place moves it on."""
        app = self.start_probed(answer_timeout_ms=120_000)
        editor = self.open_editor(app)
        self.type_text("ab")
        self.start_owner(b"never sent", "--silent", "--selection", "PRIMARY")
        x, y, width, height = Layout.EDITOR_TEXT_RECT
        self.click(editor, x + width - 4, y + height // 2, button=2)  # after "ab"
        self.key("Home")
        self.type_text("c")
        self.wait_until(lambda: self.label(app)["editor"] == "cab",
                        message="the window answers (last: %r)" % self.label(app))
        # Another program's selection: the paste gives it.
        holder = self.xserver.spawn(["xclip", "-quiet", "-i", "-selection", "primary"],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        holder.stdin.write(b"pasted")
        holder.stdin.close()
        self.assert_stored(app, editor, "cabpasted")

    def test_paste_from_an_owner_that_keeps_changing(self):
        """An owner that takes the clipboard anew with each answer, so that the answer is never the
        current owner's: the read starts again for the new owner a few times, then takes the last
        answer rather than trying until its time is up."""
        app = self.start_probed()
        editor = self.open_editor(app)
        self.start_owner(b"restless", "--flip")
        self.key("ctrl+v")
        self.assert_stored(app, editor, "restless")

    def test_long_paste_is_cut_and_says_so(self):
        """A text longer than a slot takes gives its start, and the editor says it was cut; the
        rest of the transfer is drained, so the owner serves the next reader in full."""
        app = self.start_probed()
        editor = self.open_editor(app)
        text = big_text()
        self.own_clipboard(text)
        self.key("ctrl+v")
        self.wait_until(lambda: self.label(app)["status"],
                        message="what the editor says (last: %r)" % self.label(app))
        self.assertEqual(self.label(app)["status"],
                         "Pasted in part: a button holds 4,096 characters at most.")
        self.assert_stored(app, editor, text[:4096].decode())
        self.assertEqual(self.read_clipboard(), text)

    def test_paste_after_a_copy_gives_what_another_program_copied_last(self):
        """However a slot went to the clipboard, once another program has put its text there a
        paste gives that text, as another program's paste does."""
        def by_command(app):
            result = subprocess.run([app.binary, "--copy", "1"], env=app.env, cwd=app.home,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=DEFAULT_TIMEOUT)
            self.assertEqual((result.returncode, result.stderr), (0, b""))

        copies = [("a click", lambda app: self.click(app.window, *Layout.slot(0))),
                  ("the shortcut", lambda app: self.key("ctrl+alt+1")),
                  ("--copy", by_command)]
        probe = "probe éü"
        for how, copy in copies:
            with self.subTest(how):
                app = self.start_probed(settings={"0": "alpha"})
                self.own_clipboard(b"before")
                copy(app)
                self.wait_until(lambda: self.read_clipboard() == b"alpha", message="slot 1 copied")
                self.wait_label(app, "alpha")
                self.own_clipboard(b"other")
                self.own_clipboard(probe.encode())
                self.wait_label(app, probe)
                self.click(app.window, *Layout.slot(3))
                editor = app.editor(3)
                self.click(editor, *Layout.EDITOR_TEXT)
                self.focus(editor)
                self.key("ctrl+v")
                self.wait_until(lambda: self.label(app)["editor"] == probe,
                                message="the text pasted (last: %r)" % self.label(app))

    def test_paste_of_the_programs_own_text(self):
        """A slot's text, put on the clipboard by the program itself, pastes at once."""
        app = self.start_probed(settings={"0": "alpha"})
        self.assert_slot_press_copies(app)
        editor = self.open_editor(app)
        self.key("ctrl+v")
        self.type_text("!")
        self.assert_stored(app, editor, "alpha!")


if __name__ == "__main__":
    main()
