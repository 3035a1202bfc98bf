"""Text drawn over the program's own pictures stays readable under a light and a dark colour
scheme (qt6ct's darker scheme with Fusion): the clipboard line is measured from the screen's
pixels, and every window is saved as a screenshot to look at."""

import os

from layout import Layout
from program import Slatewick, binary_path, editor_title
from testcase import E2ETestCase, main

SCHEMES = {
    "light": None,
    "dark": "/usr/share/qt6ct/colors/darker.conf",
}
# The line's box in client pixels (a little inside the label, where the text stands).
LABEL_RECT = (2400 // 15, 360 // 15, 1935 // 15, 255 // 15)


def luminance(pixel):
    def channel(value):
        value /= 255.0
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = max(luminance(a), luminance(b)), min(luminance(a), luminance(b))
    return (light + 0.05) / (dark + 0.05)


def text_contrast(rgb):
    """Contrast of the text against its background in raw RGB: the background is the most common
    colour, the text the pixel that differs from it most."""
    pixels = [tuple(rgb[i:i + 3]) for i in range(0, len(rgb) - 2, 3)]
    counts = {}
    for pixel in pixels:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    return max(contrast(background, pixel) for pixel in pixels), background


class Colours(E2ETestCase):
    window_manager = True

    def start_with_scheme(self, scheme):
        app = Slatewick(self.xserver, binary_path(), settings={"0": "alpha"})
        self.addCleanup(self._stop_and_check, app)
        if SCHEMES[scheme]:
            if not os.path.exists(SCHEMES[scheme]):
                self.fail("qt6ct is not installed: run scripts/deps.sh as root")
            folder = os.path.join(app.env["XDG_CONFIG_HOME"], "qt6ct")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "qt6ct.conf"), "w") as f:
                f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\nstyle=Fusion\n"
                        % SCHEMES[scheme])
            app.env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
        return app.start()

    def test_clipboard_line_is_readable(self):
        for scheme in SCHEMES:
            with self.subTest(scheme):
                app = self.start_with_scheme(scheme)
                self.move_pointer(0, 0)
                shots = os.environ.get("SLATEWICK_SHOTS")
                empty = self.grab(app.window, LABEL_RECT)
                self.own_clipboard(("WWWW %s" % scheme).encode())
                shown = self.wait_until(
                    lambda: (lambda rgb: rgb if rgb != empty else None)(
                        self.grab(app.window, LABEL_RECT)), message="text on the line")
                ratio, background = text_contrast(shown)
                print("%s scheme: clipboard line contrast %.2f:1" % (scheme, ratio))
                self.assertGreaterEqual(ratio, 4.5, "contrast %.2f:1 on %s (%s)" % (
                    ratio, background, scheme))
                if shots:
                    self.screenshot(os.path.join(shots, "board-%s.png" % scheme))
                    self.click(app.window, *Layout.slot(1))
                    editor = app.editor(1)
                    self.screenshot(os.path.join(shots, "editor-%s.png" % scheme), editor)
                    self.click(editor, *Layout.EDITOR_CANCEL)
                    self.window_gone(editor_title(1))
                    self.click(app.window, *Layout.ABOUT)
                    about = app.wait_window("About Slatewick")
                    self.screenshot(os.path.join(shots, "about-%s.png" % scheme), about)
                app.stop()


if __name__ == "__main__":
    main()
