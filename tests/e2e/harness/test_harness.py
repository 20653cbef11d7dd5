"""The test harness's own judgements, where a wrong one would make other tests wait forever
or pass by luck: whether a process sleeps in its wait for events, and entering a network
namespace."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import netns, procstate
from harness.driver import SOURCE_DIR


def _python(code):
    return subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL)


def _settled(pid, judge, timeout=5.0):
    """The judgement once the process has had time to reach the place the case puts it."""
    end = time.monotonic() + timeout
    seen = None
    while time.monotonic() < end:
        seen = judge(pid)
        if seen:
            return True
        time.sleep(0.02)
    return seen


class InWait(unittest.TestCase):
    CASES = [
        # (what the process does, whether it sleeps in a wait for events)
        ("import select; select.select([], [], [], 60)", True),
        ("import select; p = select.poll(); p.poll(60000)", True),
        ("import select; e = select.epoll(); e.poll(60)", True),
        ("import time\nwhile True: pass", False),
        # Asleep, but in a read: a program blocked there has not finished its work.
        ("import sys; sys.stdin.buffer.read(1)", False),
    ]

    def test_cases(self):
        for code, expected in self.CASES:
            with self.subTest(code=code):
                p = _python(code)
                try:
                    # Give the interpreter time to start and reach the call.
                    time.sleep(0.3)
                    if expected:
                        self.assertTrue(_settled(p.pid, procstate.in_wait))
                    else:
                        if "read" in code and procstate.syscall(p.pid) is None:
                            self.skipTest("this kernel does not report the system call")
                        for _ in range(20):
                            self.assertFalse(procstate.in_wait(p.pid))
                            time.sleep(0.01)
                finally:
                    p.kill()
                    p.wait()
                    p.stdin.close()

    def test_a_stopped_process_is_not_waiting(self):
        p = _python("import select; select.select([], [], [], 60)")
        try:
            self.assertTrue(_settled(p.pid, procstate.in_wait))
            os.kill(p.pid, signal.SIGSTOP)
            self.assertTrue(_settled(p.pid, lambda pid: procstate.state(pid) == "T"))
            self.assertFalse(procstate.in_wait(p.pid))
        finally:
            p.kill()
            p.wait()
            p.stdin.close()

    def test_cpu_seconds_grow_while_it_runs(self):
        p = _python("import time\nend = time.time() + 1\nwhile time.time() < end: pass")
        try:
            before = procstate.cpu_seconds(p.pid)
            time.sleep(0.5)
            self.assertGreater(procstate.cpu_seconds(p.pid), before)
        finally:
            p.kill()
            p.wait()
            p.stdin.close()


# Run inside the chroot: two namespaces linked, one pinging the other, and what the helper
# made of the hosts files.
_IN_CHROOT = """
import json, subprocess, sys, unittest
sys.path.insert(0, sys.argv[1])
from harness import netns
seen = {}
with netns.Network() as net:
    a, b = net.line(["a", "b"])
    r = subprocess.run(["ip", "netns", "exec", a.ns, "true"], capture_output=True, text=True)
    seen["ip_netns_exec"] = r.stderr.strip()
    seen["ping"] = subprocess.run(netns.command(a.ns, ["ping", "-c1", "-W5", b.address]),
                                  capture_output=True).returncode
    seen["forward"] = a.run("sysctl", "-n", "net.ipv4.ip_forward").strip()
    net.hosts_file(a, {})
    try:
        net.hosts_file(a, {b.address: "b.test"})
        seen["names"] = "bound"
    except unittest.SkipTest as e:
        seen["names"] = str(e)
print(json.dumps(seen))
"""


@unittest.skipUnless(netns.available() and shutil.which("unshare") and shutil.which("chroot"),
                     "needs root, iproute2, unshare and chroot")
class NamespacesInAChroot(unittest.TestCase):
    """A chroot whose root is a plain folder, not a mount point, made in a mount namespace
    of the test's own: `ip netns exec` fails there, the helper must still work."""

    def test_commands_enter_the_namespace_and_names_say_why_they_cannot(self):
        base = tempfile.mkdtemp(prefix="chroot-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        root = os.path.join(base, "root")
        source = os.path.realpath(SOURCE_DIR)
        binds = ["/usr", "/etc", "/proc", "/dev", "/run", "/sys", source]
        for path in binds + ["/tmp"]:
            os.makedirs(root + path, exist_ok=True)
        for name in ("bin", "lib", "lib64", "sbin"):
            if os.path.islink("/" + name):
                os.symlink(os.readlink("/" + name), os.path.join(root, name))
        mounts = "".join(f"mount --rbind {path} {root}{path}; " for path in binds)
        script = f"set -e; {mounts}exec chroot {root} python3 -c \"$0\" {source}/tests"
        r = subprocess.run(["unshare", "--mount", "--propagation", "private",
                            "sh", "-c", script, _IN_CHROOT],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        seen = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(seen["ping"], 0)
        self.assertEqual(seen["forward"], "1")
        # An iproute2 that no longer needs the root to be a mount point binds the names.
        names = netns.NO_MOUNT_STEP if "make-rslave" in seen["ip_netns_exec"] else "bound"
        self.assertEqual(seen["names"], names)


if __name__ == "__main__":
    unittest.main()
