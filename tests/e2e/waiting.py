"""Waiting with a deadline, and ending what was started: for the end-to-end tests and the
benchmarks. Python 3 standard library only."""

import os
import signal
import subprocess
import time

DEFAULT_TIMEOUT = 10.0
STARTUP_TIMEOUT = 20.0


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Polls predicate until it returns a true value, which is returned; None on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def kill(proc, timeout=5.0):
    """Ends proc and its process group (it was started in a session of its own)."""
    if proc is None or proc.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            try:
                proc.send_signal(sig)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout)
            return
        except subprocess.TimeoutExpired:
            continue
