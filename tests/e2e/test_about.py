"""The about window as a user meets it: the "?" button opens it borderless, centred and out of the
task bar; OK, Enter, Esc or a close request closes it, and the main window takes input again; it
opens again in the same place looking the same. The main window carries the program's icon.
Every case runs once on a bare X server and once under openbox."""

import re

from layout import Layout
from testcase import E2ETestCase, main

ABOUT_TITLE = "About Slatewick"
SCREEN_SIZE = (1280, 1024)


class About:
    def open_about(self, app):
        """Opens the about window from the board and waits until it has the keyboard."""
        self.click(app.window, *Layout.ABOUT)
        about = app.wait_window(ABOUT_TITLE)
        # It asks for the focus itself, with or without a window manager.
        self.wait_until(lambda: self.xserver.focused_window() == about,
                        message="the about window has the focus")
        return about

    def property_values(self, window, name):
        out = self.xserver.run(["xprop", "-id", str(window), name]).stdout.decode()
        _, _, values = out.partition("=")
        return [value.strip() for value in values.split(",") if value.strip()]

    def close_about(self, about, how):
        if how == "click":
            self.click(about, *Layout.ABOUT_OK)
        elif how == "close request":
            self.close_window(about)
        else:
            self.key(how)
        self.window_gone(ABOUT_TITLE)

    def test_opens_borderless_centred_and_out_of_the_task_bar(self):
        app = self.start_slatewick()
        about = self.open_about(app)
        x, y, width, height = self.geometry(about)
        self.assertEqual(Layout.ABOUT_CLIENT_SIZE, (width, height))
        self.assertLessEqual(abs(x - (SCREEN_SIZE[0] - width) // 2), 1)
        self.assertLessEqual(abs(y - (SCREEN_SIZE[1] - height) // 2), 1)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.property_values(about, "_NET_WM_STATE"))
        if self.xserver.window_manager:
            self.assertEqual(["0"] * 4, self.property_values(about, "_NET_FRAME_EXTENTS"))

    def test_windows_carry_the_program_icon(self):
        app = self.start_slatewick()
        out = self.xserver.run(["xprop", "-id", str(app.window), "_NET_WM_ICON"]).stdout.decode()
        sizes = {int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out) if w == h}
        self.assertLessEqual({16, 32, 48}, sizes)

    def test_every_way_out_gives_the_board_its_input_back(self):
        for how in ("click", "Return", "KP_Enter", "Escape", "close request"):
            with self.subTest(how=how):
                app = self.start_slatewick(settings={"1": "beta"})
                about = self.open_about(app)
                holder = self.own_clipboard(b"kept")
                self.click(app.window, *Layout.slot(0))  # would open the editor
                self.click(app.window, *Layout.slot(1))  # would copy
                self.focus(about)
                # The way out comes after those presses: once the window is gone, they have
                # been handled.
                self.close_about(about, how)
                self.assertEqual([app.window], app.visible_windows())
                self.assertIsNone(holder.poll(), "a slot was copied while the about window was open")

                self.click(app.window, *Layout.slot(0))
                app.editor(0)

    def test_opens_again_in_the_same_place_and_state(self):
        app = self.start_slatewick()
        about = self.open_about(app)
        place = self.geometry(about)
        look = self.grab(about, (0, 0) + Layout.ABOUT_CLIENT_SIZE)
        self.close_about(about, "Escape")

        about = self.open_about(app)
        self.assertEqual(place, self.geometry(about))
        self.assertEqual(look, self.grab(about, (0, 0) + Layout.ABOUT_CLIENT_SIZE))
        self.close_about(about, "Return")
        self.assertEqual([app.window], app.visible_windows())


class AboutBare(About, E2ETestCase):
    window_manager = False


class AboutOpenbox(About, E2ETestCase):
    window_manager = True


if __name__ == "__main__":
    main()
