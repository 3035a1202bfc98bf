"""Waiting with a deadline, commands run with a timeout, and ending what was started: for the
end-to-end tests and the benchmarks. Python 3 standard library only."""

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


def run(args, env=None, timeout=DEFAULT_TIMEOUT, input=None, check=True, label=None):
    """Runs a command to its end. A timeout, and a failure if check, raise AssertionError naming
    label (the command line if None). Returns the CompletedProcess, stdout and stderr as bytes."""
    try:
        result = subprocess.run(args, env=env, input=input, timeout=timeout,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except subprocess.TimeoutExpired as error:
        label = label or " ".join(args)
        raise AssertionError("timed out after %ss: %s" % (timeout, label)) from error
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (
            label or " ".join(args), result.returncode, result.stderr.decode(errors="replace")))
    return result
