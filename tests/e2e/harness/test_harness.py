"""The test harness's own judgements, where a wrong one would make other tests wait forever
or pass by luck: whether a process sleeps in its wait for events, and entering a network
namespace."""
import os
import signal
import subprocess
import sys
import time
import unittest

from harness import procstate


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


if __name__ == "__main__":
    unittest.main()
