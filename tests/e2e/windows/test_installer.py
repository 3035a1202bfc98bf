"""The Windows installer: cpack makes Slatewick-1.00-win64.exe and the zip of the same folder; the
installer installs silently under Wine with a Start menu entry, the installed program runs on the
DLLs it carries and copies a slot, and the uninstaller takes it all away again."""

import os
import subprocess
import tempfile
import zipfile

import wineapp
from wineapp import harness, wine
from harness import Layout

NAME = "Slatewick-1.00-win64"
INSTALL_DIR = r"C:\Program Files\Slatewick"
SHIPPED = {"slatewick.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
           "platforms/qwindows.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll",
           "libwinpthread-1.dll"}


def prefix_path(windows_path):
    """The host path of a path on the prefix's drive C:."""
    assert windows_path.startswith("C:\\")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c",
                        *windows_path[3:].split("\\"))


def start_menu_entries():
    found = []
    for root, _, files in os.walk(os.path.join(os.environ["WINEPREFIX"], "drive_c")):
        found += [os.path.join(root, f) for f in files if f == "Slatewick.lnk"]
    return found


class Installer(wineapp.WineTestCase):
    window_manager = False

    def test_install_run_copy_uninstall(self):
        out = tempfile.mkdtemp(prefix="slatewick-cpack-")
        self.addCleanup(subprocess.run, ["rm", "-rf", out])
        build = os.environ["SLATEWICK_BUILD_DIR"]
        subprocess.run(["cpack", "-G", "NSIS;ZIP", "-B", out], cwd=build, check=True, timeout=400,
                       stdout=subprocess.DEVNULL)
        installer = os.path.join(out, NAME + ".exe")
        archive = os.path.join(out, NAME + ".zip")
        print("installer %s: %.1f MB; zip %.1f MB" % (
            os.path.basename(installer), os.path.getsize(installer) / 1e6,
            os.path.getsize(archive) / 1e6))
        with zipfile.ZipFile(archive) as z:
            names = {n.split("/", 1)[1] for n in z.namelist() if "/" in n}
        self.assertLessEqual(SHIPPED, names)

        wine([installer, "/S"], timeout=180)
        self.addCleanup(self.uninstall)
        self.assertTrue(os.path.isfile(prefix_path(INSTALL_DIR + r"\slatewick.exe")))
        self.assertTrue(os.path.isfile(prefix_path(INSTALL_DIR + r"\Uninstall.exe")))
        self.assertEqual(1, len(start_menu_entries()), start_menu_entries())

        # The installed copy on its own DLLs alone.
        app = wineapp.WineSlatewick(self.xserver, INSTALL_DIR + r"\slatewick.exe",
                                    settings={"0": "installed"})
        app.env["SLATEWICK_WINE_OWN_DLLS"] = "1"
        self._runs.append(app)
        self.addCleanup(self._stop_and_check, app)
        app.start()
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"installed", message="slot 1 copied")
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit(timeout=20))

        self.uninstall()
        self.wait_until(lambda: not os.path.exists(prefix_path(INSTALL_DIR + r"\slatewick.exe")),
                        60, "the uninstaller removing the program")
        self.wait_until(lambda: not start_menu_entries(), 60, "the Start menu entry gone")

    def uninstall(self):
        uninstaller = INSTALL_DIR + r"\Uninstall.exe"
        if os.path.exists(prefix_path(uninstaller)):
            # It copies itself away and goes on from there; the test waits for its work.
            wine([uninstaller, "/S"], timeout=120)


if __name__ == "__main__":
    harness.main()
