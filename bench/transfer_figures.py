"""What the file-transfer benches measure of one client run, and how they sum a series."""
import filecmp
import os
import resource
import statistics
import subprocess
import time


def timed(cmd, stdin=b"", cwd=None, env=None):
    """Wall seconds and CPU seconds (user + system) of one run; a failed run ends the bench."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(cmd, input=stdin, cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed ({p.returncode}):\n{p.stdout.decode()[-2000:]}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def check(path, original):
    """The transferred file must be the original, byte for byte."""
    if not filecmp.cmp(path, original, shallow=False):
        raise SystemExit(f"{path} differs from {original}")
    os.unlink(path)


def summary(values):
    """Median and spread ((max - min) / median) of one series."""
    m = statistics.median(values)
    return m, (max(values) - min(values)) / m if m else 0.0
