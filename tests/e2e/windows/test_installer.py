"""The Windows installer: cpack makes Slatewick-1.00-win64.exe and the zip of the same folder with
the licences of all it ships. The installer installs silently under Wine, for all users or for the
user alone, with a Start menu entry and the entries Windows documents for Add/Remove; the
installed program runs on the DLLs it carries and copies a slot; an upgrade and the uninstaller
close a running Slatewick first, and the uninstaller takes it all away again. The licence page
shows Slatewick's MIT licence."""

import os
import subprocess
import tempfile
import time
import zipfile

import wineapp
from layout import Layout
from program import MAIN_TITLE
from testcase import main
from wineapp import registry_entries, wine

NAME = "Slatewick-1.00-win64"
ALL_USERS_DIR = r"C:\Program Files\Slatewick"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Slatewick"
SHIPPED = {"slatewick.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
           "platforms/qwindows.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll",
           "libwinpthread-1.dll", "NOTICES.txt", "licences/Slatewick.txt", "licences/Qt.txt",
           "licences/LGPL-3.txt", "licences/GPL-3.txt", "licences/mingw-w64.txt",
           "licences/GCC.txt", "licences/DejaVu.txt"}
COPYRIGHT = "Copyright (c) 2026 the Slatewick contributors"


def prefix_path(windows_path):
    """The host path of a path on the prefix's drive C:."""
    assert windows_path.startswith("C:\\")
    return os.path.join(os.environ["WINEPREFIX"], "drive_c",
                        *windows_path[3:].split("\\"))


def start_menu_entries():
    found = []
    for root, _, files in os.walk(os.path.join(os.environ["WINEPREFIX"], "drive_c")):
        found += [os.path.join(root, f) for f in files if f in ("Slatewick.lnk", "Uninstall.lnk")]
    return found


def utf16_strings(path):
    """The UTF-16 strings of a file, as a version resource holds them."""
    result = subprocess.run(["strings", "-e", "l", path], capture_output=True, timeout=60,
                            check=True)
    return result.stdout.decode(errors="replace").splitlines()


class Installer(wineapp.WineTestCase):
    window_manager = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.out = tempfile.mkdtemp(prefix="slatewick-cpack-")
        build = os.environ["SLATEWICK_BUILD_DIR"]
        subprocess.run(["cpack", "-G", "NSIS;ZIP", "-B", cls.out], cwd=build, check=True,
                       timeout=400, stdout=subprocess.DEVNULL)
        cls.installer = os.path.join(cls.out, NAME + ".exe")
        cls.archive = os.path.join(cls.out, NAME + ".zip")
        print("installer %s: %.1f MB; zip %.1f MB" % (
            os.path.basename(cls.installer), os.path.getsize(cls.installer) / 1e6,
            os.path.getsize(cls.archive) / 1e6))

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.out], check=False)
        super().tearDownClass()

    def install(self, *options):
        wine([self.installer, "/S"] + list(options), timeout=180)

    def start_installed(self, folder, text="installed"):
        """The installed copy on its own DLLs alone."""
        app = wineapp.WineSlatewick(self.xserver, folder + r"\slatewick.exe",
                                    settings={"0": text})
        app.env["SLATEWICK_WINE_OWN_DLLS"] = "1"
        self._runs.append(app)
        self.addCleanup(self._stop_and_check, app)
        app.start()
        return app

    def uninstall(self, folder, *options, check=True):
        uninstaller = folder + r"\Uninstall.exe"
        if os.path.exists(prefix_path(uninstaller)):
            # It copies itself away and goes on from there; the test waits for its work.
            return wine([uninstaller, "/S"] + list(options), timeout=120, check=check)
        return None

    def assert_gone(self, folder):
        self.wait_until(lambda: not os.path.exists(prefix_path(folder + r"\slatewick.exe")),
                        60, "the uninstaller removing the program")
        self.wait_until(lambda: not os.path.exists(prefix_path(folder)), 60,
                        "the install folder gone")
        self.wait_until(lambda: not start_menu_entries(), 60, "the Start menu entries gone")

    def test_archive_ships_the_program_and_every_licence(self):
        with zipfile.ZipFile(self.archive) as z:
            names = {n.split("/", 1)[1] for n in z.namelist() if "/" in n}
            notices = z.read(NAME + "/NOTICES.txt").decode()
            licence = z.read(NAME + "/licences/Slatewick.txt").decode()
        self.assertLessEqual(SHIPPED, names)
        self.assertIn("MIT License", licence)
        for component in ("Qt 6", "GNU Lesser General", "qt6-base",
                          "mingw-w64", "winpthreads", "GCC Runtime Library Exception", "DejaVu"):
            self.assertIn(component, notices)
        self.assertNotIn("(version unknown)", notices)
        # The installer carries a version resource, and so does the uninstaller it writes.
        self.assertIn(COPYRIGHT, utf16_strings(self.installer))

    def test_licence_page_shows_the_mit_licence(self):
        setup = self.xserver.spawn([wineapp.wine_run(), self.installer],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.xserver.kill_client, setup)
        window = self.find_window("Slatewick Setup", timeout=60)
        self.click(window, 10, 10)
        self.key("Return")  # past the welcome page
        shown = None
        for _ in range(5):
            self.own_clipboard(b"before")
            self.click(window, 250, 160)  # into the licence's text
            self.key("ctrl+a", "ctrl+c")
            shown = self.read_clipboard()
            if shown not in (None, b"before"):
                break
            time.sleep(0.5)
        if os.environ.get("SLATEWICK_SCREENSHOTS"):
            self.screenshot(os.path.join(os.environ["SLATEWICK_SCREENSHOTS"], "licence.png"),
                            window)
        self.assertIsNotNone(shown)
        self.assertIn(b"MIT License", shown)
        self.assertIn(b"Permission is hereby granted", shown)
        self.assertNotIn(b"No license", shown)

    def test_pages_through_to_run_slatewick(self):
        # Welcome, licence, for whom, folder, then the last page runs Slatewick as it closes.
        setup = self.xserver.spawn([wineapp.wine_run(), self.installer],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.xserver.kill_client, setup)
        self.addCleanup(self.uninstall, ALL_USERS_DIR)
        window = self.find_window("Slatewick Setup", timeout=60)
        for _ in range(4):
            self.click(window, 10, 10)
            self.key("Return")
            time.sleep(1)
        self.wait_until(lambda: os.path.exists(prefix_path(ALL_USERS_DIR + r"\Uninstall.exe")),
                        120, "the installation")
        time.sleep(1)
        self.click(window, 10, 10)
        self.key("Return")  # Finish, with "Run Slatewick" ticked
        self.window_gone("Slatewick Setup", timeout=60)
        started = self.find_window(MAIN_TITLE, timeout=60)
        self.close_window(started)
        self.window_gone(MAIN_TITLE, timeout=30)

    def test_install_run_copy_uninstall_while_running(self):
        self.install()
        self.addCleanup(self.uninstall, ALL_USERS_DIR)
        self.assertTrue(os.path.isfile(prefix_path(ALL_USERS_DIR + r"\slatewick.exe")))
        self.assertTrue(os.path.isfile(prefix_path(ALL_USERS_DIR + r"\Uninstall.exe")))
        self.assertIn(COPYRIGHT, utf16_strings(prefix_path(ALL_USERS_DIR + r"\Uninstall.exe")))
        self.assertEqual(2, len(start_menu_entries()), start_menu_entries())
        entries = registry_entries("HKLM\\" + UNINSTALL_KEY)
        self.assert_add_remove_entries(entries, ALL_USERS_DIR)

        app = self.start_installed(ALL_USERS_DIR)
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"installed", message="slot 1 copied")

        # Uninstalling while it runs closes it first, as its Close button would, also with the
        # editor open.
        self.click(app.window, *Layout.slot(1))
        app.editor(1)
        self.uninstall(ALL_USERS_DIR)
        self.assertEqual(0, app.wait_exit(timeout=30))
        self.assert_gone(ALL_USERS_DIR)
        self.assertEqual({}, registry_entries("HKLM\\" + UNINSTALL_KEY))
        # The texts stay.
        self.assertEqual({"0": "installed"}, wineapp.registry_values())

    def test_upgrade_over_a_running_copy(self):
        self.install()
        self.addCleanup(self.uninstall, ALL_USERS_DIR)
        app = self.start_installed(ALL_USERS_DIR)
        program = prefix_path(ALL_USERS_DIR + r"\slatewick.exe")
        before = os.stat(program).st_ctime_ns
        time.sleep(0.05)
        self.install()
        self.assertEqual(0, app.wait_exit(timeout=30))
        self.assertNotEqual(before, os.stat(program).st_ctime_ns, "slatewick.exe not replaced")
        self.assertEqual(2, len(start_menu_entries()), start_menu_entries())
        app = self.start_installed(ALL_USERS_DIR, "upgraded")
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"upgraded", message="slot 1 copied")
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit(timeout=20))
        self.uninstall(ALL_USERS_DIR)
        self.assert_gone(ALL_USERS_DIR)

    def test_install_for_the_current_user_alone(self):
        local = wine(["cmd", "/c", "echo", "%LOCALAPPDATA%"]).stdout.decode().strip()
        folder = local + r"\Programs\Slatewick"
        self.install("/CurrentUser")
        self.addCleanup(self.uninstall, folder, "/CurrentUser")
        self.assertTrue(os.path.isfile(prefix_path(folder + r"\slatewick.exe")), folder)
        self.assertEqual({}, registry_entries("HKLM\\" + UNINSTALL_KEY))
        entries = registry_entries("HKCU\\" + UNINSTALL_KEY)
        self.assert_add_remove_entries(entries, folder)
        self.assertIn("/CurrentUser", entries["UninstallString"][1])
        app = self.start_installed(folder, "mine")
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"mine", message="slot 1 copied")
        self.close_window(app.window)
        self.assertEqual(0, app.wait_exit(timeout=20))
        self.uninstall(folder, "/CurrentUser")
        self.assert_gone(folder)
        self.assertEqual({}, registry_entries("HKCU\\" + UNINSTALL_KEY))

    def test_install_into_a_folder_of_ones_own(self):
        # /D takes the rest of the command line unquoted: no space, which wine would quote.
        folder = r"C:\Tools\Slatewick"
        self.install("/D=" + folder)
        self.addCleanup(self.uninstall, folder)
        self.assertTrue(os.path.isfile(prefix_path(folder + r"\slatewick.exe")), folder)
        self.assertFalse(os.path.exists(prefix_path(ALL_USERS_DIR)))
        self.assertEqual(("REG_SZ", folder),
                         registry_entries("HKLM\\" + UNINSTALL_KEY).get("InstallLocation"))
        self.uninstall(folder)
        self.assert_gone(folder)

    def assert_add_remove_entries(self, entries, folder):
        self.assertEqual(("REG_SZ", "Slatewick contributors"), entries.get("Publisher"))
        self.assertEqual(("REG_SZ", "1.00"), entries.get("DisplayVersion"))
        self.assertEqual(("REG_SZ", folder), entries.get("InstallLocation"))
        for name in ("NoModify", "NoRepair"):
            self.assertEqual(("REG_DWORD", "0x1"), entries.get(name), name)
        kind, size = entries["EstimatedSize"]
        self.assertEqual("REG_DWORD", kind)
        # In KiB: the program, Qt and the runtime come to some megabytes.
        self.assertGreater(int(size, 16), 10 * 1024)


if __name__ == "__main__":
    main()
