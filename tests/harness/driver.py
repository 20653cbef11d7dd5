"""Run a built program the way a user would, through the console's stream mode.

A Program starts the executable with pipes for standard input and output,
writes keys at chosen moments, waits for text to appear, and collects the
output, exit code and CPU time when it ends.
"""
import os
import pwd
import re
import resource
import select
import shutil
import signal
import subprocess
import time

from harness.netns import command as netns_command

BUILD_DIR = os.environ.get("SUITE_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("SUITE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def program_path(name):
    """Path of a built program (knockle, ..., wellhead); a build folder of the same name is
    not it."""
    for sub in (name, os.path.join("bin", name)):
        path = os.path.join(BUILD_DIR, sub)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    for root, _dirs, files in os.walk(BUILD_DIR):
        if name in files and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    raise FileNotFoundError(f"{name} is not built under {BUILD_DIR}")


def copy_program(name, directory):
    """A copy of a built program in `directory`, which is made readable and searchable by
    everyone, so that a test can run it as another user (the build tree may not be
    reachable by that user). The copy carries no file capabilities."""
    os.chmod(directory, 0o755)
    path = os.path.join(directory, name)
    shutil.copyfile(program_path(name), path)
    os.chmod(path, 0o755)
    return path


class Program:
    """A running program. argv[0] is the program name or a path.

    netns: run inside that network namespace (by its name).
    user: run as that user (setpriv), for tests of missing rights.
    """

    def __init__(self, argv, env=None, netns=None, user=None, cwd=None, stdin_data=None):
        path = argv[0] if os.sep in argv[0] else program_path(argv[0])
        cmd = [path] + list(argv[1:])
        if user is not None:
            # The user's own primary group: Debian's nobody has no group of that name.
            entry = pwd.getpwnam(user) if isinstance(user, str) else pwd.getpwuid(user)
            cmd = ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}",
                   "--clear-groups", "--inh-caps=-all", "--"] + cmd
        if netns is not None:
            cmd = netns_command(netns, cmd)
        full_env = dict(os.environ)
        full_env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        if env:
            full_env.update(env)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=full_env, cwd=cwd,
                                     start_new_session=True)
        self._out = bytearray()
        self._err = bytearray()
        self.returncode = None
        self.rusage = None
        if stdin_data is not None:
            self.send(stdin_data)

    # Input ---------------------------------------------------------------
    def send(self, data):
        """Write keys (bytes or str) to standard input."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_input(self):
        """End of standard input."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def signal(self, sig=signal.SIGTERM):
        # Not Popen.send_signal: it reaps an ended program itself, and then poll()'s
        # wait4 finds no child and the exit code and CPU use are lost.
        if self.poll() is None:
            os.kill(self.proc.pid, sig)

    # Output --------------------------------------------------------------
    def _pump(self, timeout):
        streams = [s for s in (self.proc.stdout, self.proc.stderr) if s and not s.closed]
        if not streams:
            time.sleep(max(0.0, min(timeout, 0.01)))
            return False
        ready, _, _ = select.select(streams, [], [], max(0.0, timeout))
        got = False
        for s in ready:
            chunk = os.read(s.fileno(), 65536)
            if not chunk:
                s.close()
                continue
            got = True
            (self._out if s is self.proc.stdout else self._err).extend(chunk)
        return got

    @property
    def output(self):
        return self._out.decode("utf-8", "replace")

    @property
    def raw_output(self):
        return bytes(self._out)

    @property
    def errors(self):
        return self._err.decode("utf-8", "replace")

    def lines(self):
        return self.output.split("\n")

    def expect(self, pattern, timeout=10.0):
        """Wait until the output matches the regex (or contains the text); returns the match."""
        regex = re.compile(pattern if isinstance(pattern, str) else pattern.pattern, re.M)
        end = time.monotonic() + timeout
        while True:
            m = regex.search(self.output)
            if m:
                return m
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {pattern!r}; output so far:\n"
                                     f"{self.output}\nstderr:\n{self.errors}")
            if not self._pump(min(left, 0.05)) and self.poll() is not None:
                self._drain()
                m = regex.search(self.output)
                if m:
                    return m
                raise AssertionError(f"program ended (code {self.returncode}) before "
                                     f"{pattern!r}; output:\n{self.output}\nstderr:\n{self.errors}")

    def collect(self, seconds):
        """Read output for the given time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self._pump(end - time.monotonic())

    def _drain(self):
        while self._pump(0.05):
            pass

    def wait(self, timeout=10.0):
        """Wait for the program to end; returns its exit code. Kills it on timeout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self._pump(0.02)
            if self.poll() is not None:
                return self.returncode
        self.kill()
        raise AssertionError(f"program did not end within {timeout}s; output:\n{self.output}\n"
                             f"stderr:\n{self.errors}")

    def poll(self):
        """The exit code once the program has ended, else None. The program is reaped
        here (and only here), with wait4, so that its CPU use is known afterwards."""
        if self.returncode is None:
            try:
                pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            except ChildProcessError:  # reaped through the Popen after all: no CPU figure
                self.returncode = self.proc.returncode
                self._drain()
                return self.returncode
            if pid:
                self._finish(status, usage)
        return self.returncode

    def _finish(self, status, usage):
        self.rusage = usage
        self.returncode = os.waitstatus_to_exitcode(status)
        self.proc.returncode = self.returncode
        self._drain()
        self.close_input()

    @property
    def cpu_seconds(self):
        """User + system CPU of the ended program."""
        return self.rusage.ru_utime + self.rusage.ru_stime if self.rusage else None

    def cpu_now(self):
        """CPU seconds used so far by the running program (from /proc)."""
        pid = self.proc.pid
        if self.poll() is None:
            # ip netns exec, nsenter and setpriv exec the program, so the pid is the program's own.
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks = os.sysconf("SC_CLK_TCK")
            return (int(fields[11]) + int(fields[12])) / ticks
        return self.cpu_seconds

    def kill(self):
        if self.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            _pid, status, usage = os.wait4(self.proc.pid, 0)
            self._finish(status, usage)
        self._drain()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        for s in (self.proc.stdout, self.proc.stderr):
            if s and not s.closed:
                s.close()
        self.close_input()
        return False
