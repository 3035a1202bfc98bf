"""scripts/deps.sh decides what is missing and how to install it: run against stand-ins for
dpkg-query, dpkg, id and sudo on a PATH of their own, so that it runs the same for any user on any
machine and installs nothing.
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "deps.sh")
WINDOWS = ["g++-mingw-w64-x86-64-posix", "wine", "wine64", "nsis"]


def write_tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as tool:
        tool.write("#!/bin/bash\n" + body)
    os.chmod(path, stat.S_IRWXU)


class DepsScript(unittest.TestCase):
    def setUp(self):
        self.bin = tempfile.mkdtemp(prefix="deps-test-")
        self.addCleanup(shutil.rmtree, self.bin)
        self.sudo_log = os.path.join(self.bin, "sudo.log")
        # dpkg-query answers for every package asked for: installed, unless $STATES names it
        # ("package arch status eflag" a line) or $ABSENT does (then dpkg does not know it).
        write_tool(self.bin, "dpkg-query", r"""
for package in "${@:3}"; do
    case " $ABSENT " in *" $package "*) continue ;; esac
    line="$package amd64 installed ok"
    while read -r state; do [[ $state == "$package "* ]] && line=$state; done <<<"$STATES"
    echo "$line"
done
""")
        write_tool(self.bin, "dpkg", 'echo amd64\n')
        write_tool(self.bin, "id", 'echo 1000\n')

    def run_deps(self, *args, states="", absent="", sudo=None, skip_windows=False):
        if sudo is not None:
            write_tool(self.bin, "sudo", 'printf "%%s\\n" "$*" >>"%s"\nexit %d\n'
                       % (self.sudo_log, sudo))
        env = {"PATH": self.bin, "STATES": states, "ABSENT": absent}
        if skip_windows:
            env["SLATEWICK_SKIP_WINDOWS"] = "1"
        return subprocess.run(["/bin/bash", SCRIPT, *args], env=env, capture_output=True,
                              text=True, timeout=30)

    def sudo_calls(self):
        if not os.path.exists(self.sudo_log):
            return []
        with open(self.sudo_log) as log:
            return log.read().splitlines()

    def test_installed_states(self):
        # A package counts as installed once configured, its triggers pending or not; half done,
        # needing a reinstall, or present only for another architecture, it is missing.
        cases = [
            ("installed", "qt6-base-dev amd64 installed ok", True),
            ("architecture all", "qt6-base-dev all installed ok", True),
            ("triggers pending", "qt6-base-dev amd64 triggers-pending ok", True),
            ("triggers awaited", "qt6-base-dev amd64 triggers-awaited ok", True),
            ("unpacked", "qt6-base-dev amd64 unpacked ok", False),
            ("half configured", "qt6-base-dev amd64 half-configured ok", False),
            ("config files only", "qt6-base-dev amd64 config-files ok", False),
            ("reinstall required", "qt6-base-dev amd64 installed reinstreq", False),
            ("other architecture", "qt6-base-dev i386 installed ok", False),
        ]
        for name, state, installed in cases:
            with self.subTest(name):
                result = self.run_deps("run", states=state)
                if installed:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("apt-get install --no-install-recommends qt6-base-dev\n",
                                  result.stderr)

    def test_without_sudo_names_the_command_for_root(self):
        result = self.run_deps("test", absent="xvfb wine")
        self.assertEqual(result.returncode, 1)
        self.assertIn("there is no sudo here", result.stderr)
        self.assertIn("Run as root: apt-get update && apt-get install --no-install-recommends "
                      "xvfb wine\n", result.stderr)
        self.assertIn("(or, as root: %s test)" % SCRIPT, result.stderr)

    def test_sudo_runs_the_script_again(self):
        result = self.run_deps("test", absent="xvfb", sudo=0)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.sudo_calls(), [SCRIPT + " test"])

    def test_failed_sudo_names_the_command_for_root(self):
        result = self.run_deps("run", absent="cmake", sudo=1)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.sudo_calls(), [SCRIPT + " run"])
        self.assertIn("Installing with sudo failed", result.stderr)
        self.assertIn("apt-get install --no-install-recommends cmake\n", result.stderr)

    def test_windows_packages_only_for_the_windows_part(self):
        # (arguments, SLATEWICK_SKIP_WINDOWS=1, whether the Windows packages are asked for)
        cases = [
            (["test"], False, True),
            ([], False, True),
            (["test"], True, False),
            (["windows"], True, True),
            (["run"], False, False),
            (["bench"], False, False),
        ]
        for args, skip, wanted in cases:
            with self.subTest(args=args, skip=skip):
                result = self.run_deps(*args, absent=" ".join(WINDOWS), skip_windows=skip)
                if wanted:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("--no-install-recommends " + " ".join(WINDOWS), result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)

    def test_sudo_keeps_the_choice_to_skip_windows(self):
        # sudo resets the environment: the root run must leave the Windows packages out as well.
        result = self.run_deps("test", absent="xvfb", sudo=0, skip_windows=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.sudo_calls(), ["SLATEWICK_SKIP_WINDOWS=1 %s test" % SCRIPT])

    def test_unknown_set(self):
        result = self.run_deps("tests")
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage:", result.stderr)


if __name__ == "__main__":
    unittest.main()
