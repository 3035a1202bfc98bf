"""Slatewick as the desktop gets it: the installed tree, and the Debian package installed on this
machine, started and removed again.

The package test installs into /usr, so it runs only as root, takes a machine-wide lock so that two
test runs (from two build folders) never install at the same time, and removes the package however
the test ends. It leaves alone a machine on which a slatewick package was installed by someone
else.
"""

import fcntl
import glob
import gzip
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from atspi import SessionBus
from layout import Layout
from program import MAIN_TITLE, Slatewick, binary_path
from testcase import E2ETestCase, main
from waiting import STARTUP_TIMEOUT, wait_until

APP_ID = "io.github.slatewick.Slatewick"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PACKAGE = "slatewick"
# Machine-wide, so that two build folders never install the package at once.
LOCK_PATH = os.path.join("/run/lock" if os.path.isdir("/run/lock") else "/tmp",
                         "slatewick-package-test.lock")
LOCK_TIMEOUT = 240
COMMAND_TIMEOUT = 240


def build_dir():
    """The build folder of the binary under test: the nearest folder above it with a CMakeCache."""
    folder = os.path.dirname(os.path.abspath(binary_path()))
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        parent = os.path.dirname(folder)
        if parent == folder:
            raise RuntimeError("no CMake build folder above " + binary_path())
        folder = parent
    return folder


def run(args, timeout=COMMAND_TIMEOUT, **kwargs):
    """Runs a command to its end; fails the test on a non-zero exit or a time-out."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
    try:
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout, env=env, **kwargs)
    except subprocess.TimeoutExpired as error:
        raise AssertionError("timed out after %ss: %s" % (timeout, " ".join(args))) from error
    output = result.stdout.decode(errors="replace")
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(args), result.returncode, output))
    return output


def dpkg(*args, timeout=COMMAND_TIMEOUT):
    """Runs dpkg, waiting while another program (apt-get, say) holds the package database."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return run(["dpkg"] + list(args), timeout=max(deadline - time.monotonic(), 1))
        except AssertionError as error:
            if "locked by another process" not in str(error) or time.monotonic() >= deadline:
                raise
        time.sleep(1)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG file" % path)
    return struct.unpack(">II", header[16:24])


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    entry = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                entry[key.strip()] = value.strip()
    return entry


TRANSLATIONS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "translations")


def program_translations(language):
    """The program's own translations into a language, as its .ts file has them:
    {(context, English source): translation}."""
    root = ElementTree.parse(os.path.join(TRANSLATIONS_DIR, "slatewick_%s.ts" % language)).getroot()
    return {(context.findtext("name"), message.findtext("source")):
            message.findtext("translation")
            for context in root.iter("context") for message in context.iter("message")}


def help_locales():
    """(locale, language of the translation it finds): every language of translations/, and two
    of them as a country other than the language's own writes it."""
    languages = sorted(re.match(r"slatewick_(.+)\.ts$", name).group(1)
                       for name in os.listdir(TRANSLATIONS_DIR)
                       if re.match(r"slatewick_.+\.ts$", name))
    return ([(language + ".UTF-8", language) for language in languages]
            + [("de_CH.UTF-8", "de"), ("fr_BE.UTF-8", "fr")])


def help_text(binary, env):
    """What `binary --help` prints: its usage line, the description, the options' heading, and
    each option's text with its wrapped lines joined."""
    result = subprocess.run([binary, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=60, env=env)
    if result.returncode != 0:
        raise AssertionError("%s --help failed (%d): %s"
                             % (binary, result.returncode, result.stderr.decode(errors="replace")))
    lines = result.stdout.decode().splitlines()
    options = {}
    name = None
    for line in lines[4:]:
        option = re.match(r"  (\S.*?)  +(\S.*)$", line)
        if option:
            name = option.group(1)
            options[name] = option.group(2)
        elif line.strip():
            options[name] += " " + line.strip()
    return lines[0], lines[1], lines[3], options


class InstalledTree(unittest.TestCase):
    """cmake --install puts the program, its desktop entry, metainfo and icons under one id."""

    def test_install_layout_and_validators(self):
        prefix = tempfile.mkdtemp(prefix="slatewick-install-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        run(["cmake", "--install", build_dir(), "--prefix", prefix])

        binary = os.path.join(prefix, "bin", "slatewick")
        self.assertTrue(os.access(binary, os.X_OK), "bin/slatewick is not an executable")
        share = os.path.join(prefix, "share")
        desktop = os.path.join(share, "applications", APP_ID + ".desktop")
        metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
        for size in ICON_SIZES:
            icon = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                APP_ID + ".png")
            self.assertEqual(png_size(icon), (size, size), icon)
        svg = os.path.join(share, "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")
        self.assertEqual(ElementTree.parse(svg).getroot().tag, "{http://www.w3.org/2000/svg}svg")

        entry = desktop_entry(desktop)
        self.assertEqual(entry.get("Icon"), APP_ID)
        self.assertEqual(entry.get("Exec", "").split()[0], "slatewick")
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(component.findtext("provides/binary"), "slatewick")
        self.assertEqual(component.find("releases/release").get("version"), "1.00")

        # One instance: the session bus starts the program installed under this prefix.
        self.assertEqual(entry.get("DBusActivatable"), "true")
        service = os.path.join(share, "dbus-1", "services", APP_ID + ".service")
        with open(service, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, ["[D-BUS Service]", "Name=" + APP_ID, "Exec=" + binary])
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.findtext("metadata_license"), "CC0-1.0")

        # The man page as man shows it: the options and the files.
        page = run(["man", "-l", "-Tutf8", os.path.join(share, "man", "man1", "slatewick.1.gz")],
                   timeout=60)
        page = re.sub(".\x08", "", page).replace("\u2010", "-").replace("\u2212", "-")
        for words in ("--copy", "--help", "--version", "Quorrin.conf", "FastDialName",
                      "io.github.slatewick.Slatewick"):
            self.assertIn(words, page)
        self.check_translations(share, entry, component)
        doc = os.path.join(share, "doc", "slatewick")
        with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith("Format: https://www.debian.org/doc/"))
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith("slatewick (1.00) "))

        # The validators, on the files as installed.
        run(["desktop-file-validate", desktop], timeout=60)
        run(["appstreamcli", "validate", "--no-net", "--explain", metainfo], timeout=60)

    def test_help_in_german_and_french(self):
        """Every line of --help in the user's language, Qt's own parser lines among them: the
        program's own translations, asked before Qt's (which word these lines otherwise), with
        the program named by its name alone. The installed launcher and the built one alike."""
        prefix = tempfile.mkdtemp(prefix="slatewick-install-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        run(["cmake", "--install", build_dir(), "--prefix", prefix])
        env = {key: value for key, value in os.environ.items()
               if key not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY", "WAYLAND_DISPLAY")}
        for binary in (os.path.join(prefix, "bin", "slatewick"), binary_path()):
            _, english, _, english_options = help_text(binary, dict(env, LANG="C.UTF-8"))
            for locale, language in help_locales():
                with self.subTest(binary=binary, locale=locale):
                    words = program_translations(language)
                    usage, description, heading, options = help_text(binary,
                                                                     dict(env, LANG=locale))
                    self.assertEqual(usage, words["QCommandLineParser", "Usage: %1"].replace(
                        "%1", "slatewick " + words["QCommandLineParser", "[options]"]))
                    self.assertEqual(description, words["main", english])
                    self.assertEqual(heading, words["QCommandLineParser", "Options:"])
                    self.assertEqual(options.keys(), english_options.keys())
                    for option, text in english_options.items():
                        translation = (words.get(("QCommandLineParser", text))
                                       or words["main", text])
                        self.assertEqual(options[option], translation, option)

    TRANSLATIONS = (
        # language, the desktop entry's generic name, the metainfo's summary, a man page heading
        ("de", "Zwischenablage-Schaltflächen",
         "Acht Texte auf acht Schaltflächen, ein Klick bis in die Zwischenablage", "BESCHREIBUNG"),
        ("fr", "Boutons du presse-papiers",
         "Huit textes sur huit boutons, un clic vers le presse-papiers", "DESCRIPTION"),
    )

    def check_translations(self, share, entry, component):
        """A German or French desktop finds its own words in the menu, the software centre and
        man: every translated key, paragraph and item beside the English, and a page of its own."""
        def in_language(parent, tag, language):
            return [element for element in parent.iter(tag) if element.get(XML_LANG) == language]

        english = {tag: in_language(component, tag, None) for tag in ("p", "li", "keyword")}
        for language, generic_name, summary, heading in self.TRANSLATIONS:
            with self.subTest(language=language):
                self.assertEqual(entry.get("GenericName[%s]" % language), generic_name)
                for key in ("Comment", "Keywords"):
                    self.assertNotIn(entry.get("%s[%s]" % (key, language)), (None, entry[key]))
                self.assertEqual([e.text for e in in_language(component, "summary", language)],
                                 [summary])
                for tag, originals in english.items():
                    texts = [e.text for e in in_language(component, tag, language)]
                    self.assertEqual(len(texts), len(originals), tag)
                    self.assertFalse(set(texts) & {e.text for e in originals}, tag)
                page = run(["man", "-l", "-Tutf8", os.path.join(share, "man", language, "man1",
                                                                "slatewick.1.gz")], timeout=60)
                page = re.sub(".\x08", "", page)
                # English hyphenation patterns would break German and French words wrongly.
                self.assertNotRegex(page, "\u2010\n", "a word broken at a line's end")
                page = page.replace("\u2010", "-").replace("\u2212", "-")
                for words in (heading, "--copy", "Quorrin.conf", "FastDialName"):
                    self.assertIn(words, page)


def end_process(pid, timeout=10):
    """Ends a process that this test did not start itself (the bus did)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        if wait_until(lambda: not os.path.exists("/proc/%d" % pid), timeout):
            return


class StartedByTheBus(E2ETestCase):
    """The installed tree as a desktop starts a D-Bus activatable entry: it calls the name, and
    the session bus starts the program from the installed service file."""

    def test_the_bus_starts_the_installed_program(self):
        prefix = tempfile.mkdtemp(prefix="slatewick-install-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        run(["cmake", "--install", build_dir(), "--prefix", prefix])
        app = Slatewick(self.xserver, os.path.join(prefix, "bin", "slatewick"), {"0": "alpha"})
        self.addCleanup(app.stop)
        # The bus finds services under $XDG_DATA_HOME and hands its environment to them.
        bus = SessionBus(dict(app.env, XDG_DATA_HOME=os.path.join(prefix, "share")))
        self.addCleanup(bus.stop)
        env = dict(app.env, DBUS_SESSION_BUS_ADDRESS=bus.address)

        def call(method, *args):
            result = subprocess.run(
                ["gdbus", "call", "--session", "--dest", APP_ID,
                 "--object-path", "/io/github/slatewick/Slatewick",
                 "--method", "org.freedesktop.Application." + method] + list(args),
                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))

        call("Activate", "{'desktop-startup-id': <'menu_TIME0'>}")
        window = self.find_window(MAIN_TITLE, STARTUP_TIMEOUT)
        pid = int(self.xserver.run(["xdotool", "getwindowpid", str(window)]).stdout)
        self.addCleanup(end_process, pid)
        self.assertEqual(os.path.realpath("/proc/%d/exe" % pid), os.path.realpath(app.binary))
        call("ActivateAction", "copy", "[<1>]", "{}")
        self.assertEqual(self.read_clipboard(), b"alpha")
        self.assertEqual(self.windows(MAIN_TITLE), [window])


def built_package(test):
    """The Debian package that packaging/build-deb.sh made for the tests: its path."""
    folder = os.environ.get("SLATEWICK_DEB_DIR")
    if not folder:
        test.fail("SLATEWICK_DEB_DIR is not set: run the test through ctest, which builds the "
                  "package first (debian_package_build)")
    packages = glob.glob(os.path.join(folder, "*.deb"))
    test.assertEqual(len(packages), 1, "%s holds %s" % (folder, packages))
    return packages[0]


class Lintian(unittest.TestCase):
    """The package as Debian's checker sees it at its strictest: not a tag, down to the pedantic
    and informational ones (the hardening of the binary, its stripping, the files' places)."""

    def test_lintian_is_clean(self):
        for tool in ("lintian", "dpkg-deb"):
            if shutil.which(tool) is None:
                self.fail("%s is not installed: run scripts/deps.sh test" % tool)
        deb = built_package(self)
        fields = run(["dpkg-deb", "--field", deb, "Maintainer"], timeout=60)
        self.assertEqual(fields.strip(),
                         "Slatewick contributors <maintainers@slatewick.invalid>")
        result = subprocess.run(["lintian", "--no-cfg", "--pedantic", "-I", deb],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=COMMAND_TIMEOUT,
                                env=dict(os.environ, LC_ALL="C.UTF-8", TMPDIR=tempfile.gettempdir()))
        report = result.stdout.decode(errors="replace")
        details = report + result.stderr.decode(errors="replace")
        # One line a tag: "E: slatewick: tag [where]", with I: and P: for the lower levels.
        tags = [line for line in report.splitlines() if re.match(r"[A-Z]: ", line)]
        self.assertEqual(tags, [], details)
        self.assertEqual(result.returncode, 0, details)


def package_installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return result.returncode == 0 and result.stdout.strip() not in (b"", b"not-installed")


class MachineLock:
    """An exclusive lock on this machine's package database for the package test. The lock file
    also notes while the package that the test installed is on the machine, so that a run that
    was killed half-way is cleaned up by the next one."""

    def __init__(self, path=LOCK_PATH, timeout=LOCK_TIMEOUT):
        self.file = open(path, "a+")
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() >= deadline:
                    self.file.close()
                    raise AssertionError("another test run held %s for %ss" % (path, timeout))
                time.sleep(0.5)

    def note_installed(self, installed):
        self.file.seek(0)
        self.file.truncate()
        self.file.write("installed by the package test\n" if installed else "")
        self.file.flush()

    def test_left_it_installed(self):
        self.file.seek(0)
        return self.file.read().startswith("installed")

    def release(self):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


class DebianPackage(E2ETestCase):
    """cpack -G DEB builds a package whose dependencies come from the binary; it installs, runs
    from /usr/bin and goes away again."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        for tool in ("cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "file"):
            if shutil.which(tool) is None:
                self.fail("%s is not installed: run scripts/deps.sh as root" % tool)

    def test_package_installs_runs_and_goes(self):
        deb = built_package(self)
        fields = run(["dpkg-deb", "--field", deb, "Package", "Version", "Depends", "Recommends"],
                     timeout=60)
        self.assertIn("Package: slatewick", fields)
        self.assertIn("Version: 1.00\n", fields)
        # Computed from the binary by dpkg-shlibdeps, with versions; the platform plugins by hand.
        self.assertRegex(fields, r"libqt6widgets6 \(>= [^)]+\)")
        self.assertRegex(fields, r"libc6 \(>= [^)]+\)")
        self.assertIn("qt6-qpa-plugins", fields)
        # The button font the layouts are measured in; Qt's own texts in the user's language.
        self.assertRegex(fields, r"Depends: .*fonts-dejavu-extra")
        self.assertRegex(fields, r"Recommends: .*qt6-translations-l10n")
        contents = run(["dpkg-deb", "--contents", deb], timeout=60)
        for path in ("./usr/bin/slatewick", "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                     "./usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID):
            self.assertIn(path, contents)

        lock = MachineLock()
        self.addCleanup(lock.release)
        if package_installed() and not lock.test_left_it_installed():
            self.skipTest("a slatewick package is installed on this machine already")
        # Registered before installing, so that a failure half-way still removes the package.
        self.addCleanup(self.remove_package, lock)
        lock.note_installed(True)
        dpkg("--install", deb)
        self.assertTrue(package_installed())

        app = Slatewick(self.xserver, "/usr/bin/slatewick", {"0": "alpha"})
        self.addCleanup(app.stop)
        app.start()
        self.assertEqual(self.geometry(app.window)[2:], Layout.CLIENT_SIZE)
        self.click(app.window, *Layout.slot(0))
        self.wait_until(lambda: self.read_clipboard() == b"alpha", message="slot 1 copied")
        app.stop()

        self.remove_package(lock)
        self.assertFalse(package_installed())
        self.assertFalse(os.path.exists("/usr/bin/slatewick"))

    def remove_package(self, lock):
        if package_installed():
            dpkg("--purge", PACKAGE)
        lock.note_installed(False)


if __name__ == "__main__":
    main()
