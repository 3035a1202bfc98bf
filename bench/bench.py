#!/usr/bin/env python3
"""Measures Slatewick against the toolkit's floor and against CopyQ, all in one run on one private X
server with a window manager, and prints one table of medians and ratios.

bench/run builds the programs and calls this; see bench/README.md for the method.
"""

import argparse
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from atspi import SessionBus  # noqa: E402
from layout import Layout, centre  # noqa: E402
from settingsfile import SECTION, ini_bytes  # noqa: E402
from xserver import XServer  # noqa: E402

# The slot buttons row by row as (rectangle in pixels of the client area, slot), without the "?"
# button. Each slot holds a text of its own, so that every press changes the clipboard.
BUTTONS = [(rect, slot) for rect, slot in Layout.board_places() if slot is not None]
TEXTS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]

PRESSES = 100
COPIES = 20
SHORTCUTS = 40
EDITS = 20
OFFERS = 10


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(args, timeout=30, **kwargs):
    return subprocess.run(args, timeout=timeout, check=True, capture_output=True, text=True,
                          **kwargs)


def median(values):
    return statistics.median(values) if values else None


class Desktop:
    """A private X server at 96 dpi with openbox and a session bus, torn down by close()."""

    def __init__(self, tmp):
        self.xserver = XServer(window_manager=True)
        self.bus = None
        try:
            self.xserver.start()
            # A session bus of its own, as every desktop has: without one, each Qt program starts
            # dbus-launch while it starts up, and that would land in the start-up figures.
            self.bus = SessionBus(self.xserver.env())
        except BaseException:
            self.close()
            raise
        runtime = os.path.join(tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = self.xserver.env(XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                                    DBUS_SESSION_BUS_ADDRESS=self.bus.address)

    def close(self):
        if self.bus:
            self.bus.stop()
        self.xserver.stop()


def floor_layout():
    """The floor's layout, the main window's and the editor's, as its first argument."""
    return json.dumps({
        "window": Layout.CLIENT_SIZE,
        "label": Layout.LABEL1_RECT,
        "buttons": [rect for rect, _ in Layout.board_places()],
        "editor": Layout.EDITOR_CLIENT_SIZE,
        "text": Layout.EDITOR_TEXT_RECT,
        "ok": Layout.EDITOR_OK_RECT,
        "cancel": Layout.EDITOR_CANCEL_RECT,
    })


def memory_of(pids):
    """RSS, PSS and anonymous memory in KiB, summed over the given processes."""
    rss = pss = anonymous = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        rss += int(line.split()[1])
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Anonymous:"):
                        anonymous += int(line.split()[1])
        except FileNotFoundError:
            pass
    return rss, pss, anonymous


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


class Bench:
    def __init__(self, build, tmp, runs, startups, earlier=None):
        self.build = build
        # The program as it ships, and an earlier build of it to set beside, if one is given.
        self.binaries = {"slatewick": os.path.join(build, "slatewick", "app", "slatewick"),
                         "earlier": earlier}
        self.tmp = tmp
        self.runs = runs
        self.startups = startups
        self.desktop = Desktop(tmp)
        self.env = self.desktop.env
        self.probe_path = os.path.join(build, "probe")
        self.results = {name: {} for name in ("slatewick", "earlier", "floor", "copyq")}
        self.failures = {}
        self.copyq_env = dict(self.env, HOME=os.path.join(tmp, "copyq-home"))
        for key, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                         ("XDG_CACHE_HOME", ".cache")):
            self.copyq_env[key] = os.path.join(self.copyq_env["HOME"], sub)

    # -- helpers -----------------------------------------------------------------------------

    def probe(self, *args, timeout=30):
        result = subprocess.run([self.probe_path, *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=timeout)
        line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else "{}"
        answer = json.loads(line)
        if "error" in answer or result.returncode != 0:
            raise RuntimeError(f"probe {args[0]}: {answer.get('error', result.stderr)}")
        return answer

    def xdotool(self, *args):
        run(["xdotool", *map(str, args)], env=self.env, timeout=10)

    def attempt(self, program, figure, work):
        """Runs one measurement; a failed one is logged and counted, never fatal."""
        try:
            value = work()
        except (RuntimeError, subprocess.SubprocessError, ValueError) as error:
            log(f"  {program} {figure}: {error}")
            self.failures[f"{program} {figure}"] = self.failures.get(f"{program} {figure}", 0) + 1
            return None
        self.record(program, figure, value)
        return value

    def record(self, program, figure, value):
        self.results[program].setdefault(figure, []).append(value)

    def slatewick_config(self, run_index):
        home = os.path.join(self.tmp, f"slatewick-{run_index}")
        os.makedirs(home, exist_ok=True)
        path = os.path.join(home, "Quorrin.conf")
        with open(path, "wb") as conf:
            conf.write(ini_bytes(dict(enumerate(TEXTS)), SECTION))
        return home, path

    def launch(self, program, run_index):
        """Starts the program and watches its window come up. Returns (process, pids, window)."""
        if program in self.binaries:
            home, conf = self.slatewick_config(f"{program}-{run_index}")
            env = dict(self.env, XDG_CONFIG_HOME=home)
            command = [self.binaries[program]]
            title = "Slatewick"
        elif program == "floor":
            home = os.path.join(self.tmp, f"floor-{run_index}")
            os.makedirs(home, exist_ok=True)
            conf = os.path.join(home, "Floor.conf")
            env = dict(self.env, XDG_CONFIG_HOME=home)
            by_place = [TEXTS[slot] for _, slot in BUTTONS]
            command = [os.path.join(self.build, "floor"), floor_layout(), *by_place]
            title = "Floor"
        else:
            env = self.copyq_env
            command = ["copyq", "--start-server", "show"]
            title = "CopyQ"
        watcher = subprocess.Popen([self.probe_path, "watch", "--title", title, "--settle-ms",
                                    "1000", "--quiet-ms", "400"], env=self.env,
                                   stdout=subprocess.PIPE, text=True)
        ready = json.loads(watcher.stdout.readline())
        assert "ready" in ready
        started = time.monotonic_ns()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            output, _ = watcher.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            watcher.kill()
            raise
        window = json.loads(output.strip().splitlines()[-1])
        if "error" in window:
            raise RuntimeError(f"{program}: {window['error']}")
        window["mapped_ms"] = (window["mapped"] - started) / 1e6
        window["drawn_ms"] = (window["drawn"] - started) / 1e6
        if program == "copyq":
            server = window["pid"]
            pids = [server, *children_of(server)]
            process.wait(timeout=20)
        else:
            pids = [process.pid]
        window["conf"] = conf if program != "copyq" else None
        return process, pids, window

    def stop(self, program, process, pids):
        if program == "copyq":
            subprocess.run(["copyq", "exit"], env=self.copyq_env, timeout=20,
                           capture_output=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in pids):
                time.sleep(0.05)
            for pid in pids:
                if os.path.exists(f"/proc/{pid}"):
                    os.kill(pid, 9)
            return
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)

    # -- workloads -----------------------------------------------------------------------------

    def presses(self, program, window):
        for i in range(PRESSES):
            rect, slot = BUTTONS[i % len(BUTTONS)]
            x, y = window["x"] + centre(rect)[0], window["y"] + centre(rect)[1]
            self.attempt(program, "press", lambda: self.probe(
                "press", "--x", x, "--y", y, "--expect", TEXTS[slot])["latency"] / 1e6)

    def copies(self, program):
        """`slatewick --copy N` from another process, as a desktop shortcut runs it; the running
        Slatewick copies. Each sample starts the command afresh."""
        binary = self.binaries[program]

        def copy(slot):
            answer = self.probe("command", "--expect", TEXTS[slot], "--", binary, "--copy",
                                slot + 1)
            if answer["exit"] != 0:
                raise RuntimeError(f"slatewick --copy {slot + 1} ended with {answer['exit']}")
            return answer["latency"] / 1e6

        for i in range(COPIES):
            self.attempt(program, "copy", lambda: copy(i % len(TEXTS)))

    def shortcuts(self, program):
        """Ctrl+Alt+N pressed while the pointer rests outside Slatewick's window, as from another
        program; the running Slatewick copies slot N."""
        self.xdotool("mousemove", 1200, 1000)
        for i in range(SHORTCUTS):
            slot = i % len(TEXTS)
            self.attempt(program, "shortcut", lambda: self.probe(
                "shortcut", "--digit", slot + 1, "--expect", TEXTS[slot])["latency"] / 1e6)

    def edits(self, program, window):
        title = "Slatewick, button" if program in self.binaries else "Floor, button"
        for i in range(EDITS):
            place = i % len(BUTTONS)
            rect, slot = BUTTONS[place]
            key = slot if program in self.binaries else place
            x, y = window["x"] + centre(rect)[0], window["y"] + centre(rect)[1]
            self.xdotool("mousemove", x, y, "click", 3)
            editor = self.probe("find", "--title", title, "--timeout-ms", 5000)
            text = f"edit{i}"
            self.xdotool("mousemove", editor["x"] + Layout.EDITOR_TEXT[0],
                         editor["y"] + Layout.EDITOR_TEXT[1], "click", 1, "key", "ctrl+a",
                         "type", text)
            ok_x, ok_y = editor["x"] + Layout.EDITOR_OK[0], editor["y"] + Layout.EDITOR_OK[1]
            self.attempt(program, "disk", lambda: self.probe(
                "okdisk", "--x", ok_x, "--y", ok_y,
                "--file", window["conf"], "--expect", f"{key}={text}")["latency"] / 1e6)
            self.probe("find", "--title", title, "--gone", 1, "--timeout-ms", 5000)

    def copyq_workload(self):
        script = (f"for (var i = 0; i < {PRESSES}; ++i) {{ select(i % 8); sleep(20); }}"
                  f"for (var i = 0; i < {EDITS}; ++i) {{ change(i % 8, 'text/plain', 'edit' + i);"
                  " sleep(20); }")
        run(["copyq", "eval", script], env=self.copyq_env, timeout=120)

    def offers(self, program, window, run_index):
        rect = (Layout.LABEL1_RECT if program != "copyq"
                else (0, 0, window["width"], window["height"]))
        for i in range(OFFERS):
            time.sleep(0.3)
            self.attempt(program, "label", lambda: self.probe(
                "offer", "--text", f"offer {run_index}.{i}", "--window", window["window"],
                "--rect", ",".join(map(str, rect)))["latency"] / 1e6)

    # -- the run -------------------------------------------------------------------------------

    def copyq_prepare(self):
        shutil.rmtree(self.copyq_env["HOME"], ignore_errors=True)
        os.makedirs(self.copyq_env["HOME"])
        process, pids, _ = self.launch("copyq", "warm")
        run(["copyq", "add", *reversed(TEXTS)], env=self.copyq_env, timeout=30)
        self.stop("copyq", process, pids)

    def memory(self, program, moment, pids):
        for name, kib in zip(("rss", "pss", "anon"), memory_of(pids)):
            self.record(program, f"{name}_{moment}", kib / 1024)

    def one(self, program, run_index, start_only=False):
        process, pids, window = self.launch(program, run_index)
        try:
            if program == "copyq":
                pids = [window["pid"], *children_of(window["pid"])]
            if run_index == "warm":
                return
            self.record(program, "mapped", window["mapped_ms"])
            self.record(program, "drawn", window["drawn_ms"])
            time.sleep(0.5)
            self.memory(program, "start", pids)
            if start_only:
                return
            if program == "copyq":
                self.copyq_workload()
            else:
                self.presses(program, window)
                if program in self.binaries:
                    self.copies(program)
                    self.shortcuts(program)
                self.edits(program, window)
            time.sleep(0.5)
            pids = [pids[0], *children_of(pids[0])] if program == "copyq" else pids
            self.memory(program, "work", pids)
            self.offers(program, window, run_index)
        finally:
            self.stop(program, process, pids)

    def all(self, programs):
        if "copyq" in programs:
            log("preparing CopyQ's history")
            self.copyq_prepare()
        for program in programs:
            log(f"warm-up: {program}")
            self.one(program, "warm")
        for run_index in range(self.startups):
            for program in programs:
                log(f"start-up {run_index + 1}/{self.startups}: {program}")
                self.one_counted(program, f"s{run_index}", start_only=True)
        for run_index in range(self.runs):
            for program in programs:
                log(f"run {run_index + 1}/{self.runs}: {program}")
                self.one_counted(program, run_index)

    def one_counted(self, program, run_index, start_only=False):
        """One launch; a window that never shows is logged and counted, and the run goes on."""
        try:
            self.one(program, run_index, start_only)
        except (RuntimeError, subprocess.SubprocessError) as error:
            log(f"  {program} launch {run_index}: {error}")
            key = f"{program} launch"
            self.failures[key] = self.failures.get(key, 0) + 1

    def growth(self):
        log("growth")
        result = subprocess.run([os.path.join(self.build, "growth")], env=self.env,
                                capture_output=True, text=True, timeout=400)
        rows = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
        if result.returncode != 0 or not rows:
            raise RuntimeError("growth failed: " + result.stderr[-2000:])
        return rows

    def close(self):
        self.desktop.close()


def fmt(value, digits=1):
    return "—" if value is None else f"{value:.{digits}f}"


def ratio(a, b):
    return None if a is None or b in (None, 0) else a / b


def table(results, growth, idle_rows):
    s, f, c = results["slatewick"], results["floor"], results["copyq"]
    lines = []
    lines.append("| Figure (median; n = samples per program) | Slatewick | Floor | CopyQ | "
                 "Slatewick / Floor | Slatewick / CopyQ | Target | Met |")
    lines.append("|---|---:|---:|---:|---:|---:|---|---|")
    met = {}

    def row(name, key, unit, target_kind, digits=1, most=1.05):
        sv, fv, cv = median(s.get(key, [])), median(f.get(key, [])), median(c.get(key, []))
        rf, rc = ratio(sv, fv), ratio(sv, cv)
        if target_kind == "ratio":
            target, ok = f"≤ {most:.2f}× floor", rf is not None and rf <= most
        else:
            target, ok = "< 20 ms", sv is not None and sv < 20
        met[name] = ok
        lines.append(f"| {name} ({unit}, n = {len(s.get(key, []))}) | {fmt(sv, digits)} | "
                     f"{fmt(fv, digits)} | "
                     f"{fmt(cv, digits)} | {fmt(rf, 2)} | {fmt(rc, 2)} | {target} | "
                     f"{'yes' if ok else 'no'} |")

    row("Start-up to window mapped", "mapped", "ms", "ratio")
    row("Start-up to captions drawn", "drawn", "ms", "ratio")
    for moment, words in (("start", "after start-up"),
                          ("work", f"after {PRESSES} presses + {EDITS} edits")):
        # PSS moves with whatever else maps the same libraries; it is shown, and held to RSS's
        # target. Anonymous memory is the program's own, where a few buffers weigh more.
        for kind, key, most in (("RSS", "rss", 1.05), ("PSS", "pss", 1.05),
                                ("Anonymous memory", "anon", 1.10)):
            row(f"{kind} {words}", f"{key}_{moment}", "MiB", "ratio", most=most)
    row("Slot press → other program reads it", "press", "ms", "latency")
    # A process start of its own each time: 10 ms on an idle machine, set beside the press.
    copy, press = median(s.get("copy", [])), median(s.get("press", []))
    met["slatewick --copy N"] = copy is not None and copy <= 10
    lines.append(f"| `slatewick --copy N` → other program reads it (ms, n = {len(s.get('copy', []))}; "
                 f"{fmt(ratio(copy, press), 1)}× the slot press) | {fmt(copy)} | — | — | — | — | "
                 f"≤ 10 ms | {'yes' if met['slatewick --copy N'] else 'no'} |")
    # The same copy from a desktop-wide shortcut: against the press, and against 20 ms.
    shortcut, press = median(s.get("shortcut", [])), median(s.get("press", []))
    met["Ctrl+Alt+N"] = (shortcut is not None and press is not None and shortcut <= 2 * press
                         and shortcut < 20)
    lines.append(f"| Ctrl+Alt+N → other program reads it (ms, n = {len(s.get('shortcut', []))}; "
                 f"{fmt(ratio(shortcut, press), 1)}× the slot press) | {fmt(shortcut)} | — | — | "
                 f"— | — | ≤ 2× slot press, < 20 ms | {'yes' if met['Ctrl+Alt+N'] else 'no'} |")
    row("Other program's change → label shows it", "label", "ms", "latency")
    row("OK in editor → value on disk", "disk", "ms", "latency")
    for idle in idle_rows:
        lines.append(idle)
        cells = [cell.strip() for cell in idle.strip("|").split("|")]
        if cells[-1] in ("yes", "no"):
            met[cells[0]] = cells[-1] == "yes"

    lines.append("")
    lines.append("| Text length | store (ms) | load (ms) | copy (ms) | read (ms) | "
                 "store ns/B | load ns/B | copy ns/B | read ns/B |")
    lines.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for entry in growth:
        n = entry["length"]
        per = [entry[k] * 1e6 / n for k in ("store", "load", "copy", "read")]
        size = f"{n // 1024} KiB" if n < 1024 * 1024 else f"{n // (1024 * 1024)} MiB"
        intact = "" if entry["intact"] else " (text damaged!)"
        lines.append(f"| {size}{intact} | {entry['store']:.3f} | {entry['load']:.3f} | "
                     f"{entry['copy']:.3f} | {entry['read']:.3f} | "
                     + " | ".join(f"{p:.2f}" for p in per) + " |")
    # Growth exponent from 100 KiB to 10 MiB: 1.0 is linear, above it grows faster than the text.
    slopes = []
    by_length = {e["length"]: e for e in growth}
    small, large = by_length.get(100 * 1024), by_length.get(10 * 1024 * 1024)
    if small and large:
        for key in ("store", "load", "copy", "read"):
            exponent = math.log(large[key] / small[key]) / math.log(large["length"] / small["length"])
            slopes.append((key, exponent))
            met[f"growth {key}"] = exponent <= 1.1
        lines.append("")
        lines.append("Growth exponent from 100 KiB to 10 MiB (1.00 = linear; target ≤ 1.10, "
                     "i.e. no worse than linear): " +
                     ", ".join(f"{k} {e:.2f} ({'met' if e <= 1.1 else 'not met'})"
                               for k, e in slopes))
    return "\n".join(lines), met


def earlier_table(results):
    """The earlier build beside the program, each against the floor of the same run."""
    s, e, f = results["slatewick"], results["earlier"], results["floor"]
    lines = ["| Figure (median) | Earlier build | Slatewick | Floor | Earlier / Floor | "
             "Slatewick / Floor |", "|---|---:|---:|---:|---:|---:|"]
    for name, key in (("Start-up to window mapped (ms)", "mapped"),
                      ("Start-up to captions drawn (ms)", "drawn"),
                      ("RSS after start-up (MiB)", "rss_start"),
                      ("Anonymous memory after start-up (MiB)", "anon_start"),
                      ("RSS after use (MiB)", "rss_work"),
                      ("Anonymous memory after use (MiB)", "anon_work"),
                      ("`slatewick --copy N` → other program reads it (ms)", "copy")):
        ev, sv, fv = (median(r.get(key, [])) for r in (e, s, f))
        lines.append(f"| {name} | {fmt(ev)} | {fmt(sv)} | {fmt(fv)} | {fmt(ratio(ev, fv), 2)} | "
                     f"{fmt(ratio(sv, fv), 2)} |")
    return "\n".join(lines)


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo") as meminfo:
            total = int(meminfo.readline().split()[1]) / 1024 / 1024
    except OSError:
        total = 0
    copyq = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "copyq"], capture_output=True,
                           text=True).stdout or "not installed"
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6widgets6"],
                        capture_output=True, text=True).stdout
    return (f"{os.cpu_count()} CPUs ({model}), {total:.1f} GiB memory, "
            f"{platform.system()} {platform.release()}, Qt {qt}, CopyQ {copyq}")


def idle_figures(source, build, env):
    """Lines for the table from the idle-cost benchmark in bench/idle/, if it is there."""
    script = os.path.join(source, "idle", "run")
    if not os.access(script, os.X_OK):
        return []
    try:
        result = subprocess.run([script, "--table-rows", "--build", build], env=env,
                                capture_output=True,
                                text=True, timeout=240)
    except subprocess.TimeoutExpired:
        return ["| Idle cost (bench/idle/run timed out) | — | — | — | — | — | "
                "< 0.5 % of a core | no |"]
    rows = [line for line in result.stdout.splitlines() if line.startswith("|")]
    if not rows:
        log(result.stderr[-2000:])
        return ["| Idle cost (bench/idle/run failed, see its output) | — | — | — | — | — | "
                "< 0.5 % of a core | no |"]
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="build folder of bench/CMakeLists.txt")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs with the full workload and the latency samples")
    parser.add_argument("--startups", type=int, default=10,
                        help="further launches that measure only start-up and its memory")
    parser.add_argument("--programs", default="slatewick,floor,copyq",
                        help="comma-separated subset of slatewick,floor,copyq")
    parser.add_argument("--no-growth", action="store_true")
    parser.add_argument("--no-idle", action="store_true")
    parser.add_argument("--json", help="also write the raw figures here")
    parser.add_argument("--earlier", metavar="PATH",
                        help="an earlier build of slatewick, run beside the others and set "
                             "against the same floor in a table of its own")
    options = parser.parse_args()
    programs = options.programs.split(",")
    if options.earlier:
        # Right after the program itself, so that both meet the same load on the machine.
        programs.insert(programs.index("slatewick") + 1 if "slatewick" in programs else 0,
                        "earlier")
    if "copyq" in programs and shutil.which("copyq") is None:
        log("copyq is not installed: leaving it out")
        programs.remove("copyq")

    with tempfile.TemporaryDirectory(prefix="slatewick-bench-") as tmp:
        bench = Bench(os.path.abspath(options.build), tmp, options.runs, options.startups,
                      os.path.abspath(options.earlier) if options.earlier else None)
        try:
            began = time.monotonic()
            bench.all(programs)
            growth = [] if options.no_growth else bench.growth()
            if options.no_idle:
                idle = []
            else:
                log("idle cost (bench/idle/run)")
                idle = idle_figures(os.path.dirname(os.path.abspath(__file__)),
                                    os.path.abspath(options.build), bench.env)
            elapsed = time.monotonic() - began
        finally:
            bench.close()
    text, met = table(bench.results, growth, idle)
    if options.earlier:
        text += "\n\n" + earlier_table(bench.results)
    print(f"Machine: {machine()}")
    print(f"Run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{elapsed / 60:.1f} minutes\n")
    print(text)
    print()
    if bench.failures:
        print("Failed samples (left out of the medians): " +
              ", ".join(f"{k} {v}" for k, v in bench.failures.items()))
    print("Targets met: " + ", ".join(k for k, v in met.items() if v))
    print("Targets not met: " + (", ".join(k for k, v in met.items() if not v) or "none"))
    if options.json:
        with open(options.json, "w") as out:
            json.dump({"results": bench.results, "growth": growth}, out, indent=1)


if __name__ == "__main__":
    main()
