"""A ferrix run driven line by line: send a command, wait for what it prints; and the
base of ferrix's test cases."""
import os
import re
import shutil
import tempfile
import time
import unittest

from harness.driver import Program
from harness.ftp_peer import FtpPeer


class FerrixSession:
    def __init__(self, host, *args, cwd=None, env=None, netns=None):
        self.program = Program(["ferrix", host, *args], cwd=cwd, env=env, netns=netns)
        self.mark = 0  # output before this position has been matched already

    @property
    def output(self):
        return self.program.output

    def until(self, pattern, timeout=30.0):
        """Waits for the pattern in the output not yet matched; returns the match."""
        regex = re.compile(pattern, re.M)
        end = time.monotonic() + timeout
        while True:
            m = regex.search(self.program.output, self.mark)
            if m:
                self.mark = m.end()
                return m
            if time.monotonic() > end or (self.program.poll() is not None
                                          and not self.program._pump(0.05)):
                if regex.search(self.program.output, self.mark):
                    continue
                raise AssertionError(f"no {pattern!r} after position {self.mark}; output:\n"
                                     f"{self.program.output}\nstderr:\n{self.program.errors}")
            self.program.collect(0.02)

    def since(self, start):
        return self.program.output[start:]

    def send(self, keys):
        self.program.send(keys)

    def do(self, line, until=None, timeout=30.0):
        """Types a command line; waits for `until` when given."""
        self.program.send(line + "\n")
        if until is not None:
            return self.until(until, timeout)
        return None

    def show_unasked(self, pattern, seconds=10.0):
        """Waits for a reply that comes unasked (the second reply of an abort): "reset"
        sends nothing, and the replies waiting are shown before its next prompt."""
        end = time.monotonic() + seconds
        regex = re.compile(pattern, re.M)
        while not regex.search(self.program.output, self.mark) and time.monotonic() < end:
            self.program.send("reset\n")
            self.program.collect(0.2)
        return self.until(pattern, 1.0)

    def quit(self, timeout=15.0):
        self.do("quit", r"^221 ")
        return self.program.wait(timeout)

    def close(self):
        if self.program.returncode is None:
            try:
                self.program.kill()
            except ChildProcessError:  # reaped already
                pass
        for stream in (self.program.proc.stdout, self.program.proc.stderr):
            if stream and not stream.closed:
                stream.close()
        self.program.close_input()


class FerrixCase(unittest.TestCase):
    """A local directory of its own for each test, where ferrix runs; the sessions a test
    starts are closed, and the directory removed, when it ends."""

    def setUp(self):
        self.local = tempfile.mkdtemp(prefix="ferrix-")
        self.addCleanup(shutil.rmtree, self.local, True)

    def session(self, host, *args, env=None, netns=None):
        s = FerrixSession(host, *args, cwd=self.local, env=env, netns=netns)
        self.addCleanup(s.close)  # before the directory goes
        return s

    def anonymous(self, host, *args, netns=None):
        """A session logged in as anonymous (-a) on a real server: its 230 waited for."""
        s = self.session(host, "-a", *args, netns=netns)
        s.until(r"^230 ")
        return s

    def start(self, script, *args, netns=None):
        """ferrix against a scripted peer (harness.ftp_peer) playing script."""
        peer = FtpPeer(script, netns=netns)
        return peer, self.session(peer.host, *args, netns=netns)

    def logged_in(self, script, *args, netns=None):
        """start, then wait for the login's 230."""
        peer, s = self.start(script, *args, netns=netns)
        s.until(r"^230 ")
        return peer, s

    def quit_and_finish(self, peer, s):
        """Ends the session with quit (exit code 0), then the peer's script; returns its
        Conversation."""
        self.assertEqual(s.quit(), 0)
        return peer.finish()

    def local_path(self, name):
        return os.path.join(self.local, name)

    def local_file(self, name):
        with open(self.local_path(name), "rb") as f:
            return f.read()

    def make_local(self, name, data):
        with open(self.local_path(name), "wb") as f:
            f.write(data)

    def local_names(self):
        return sorted(os.listdir(self.local))
