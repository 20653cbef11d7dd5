"""waystep traced through a line of namespaces: client, three routers, destination.

Every case checks the exact lines the program writes after its banner. Round-trip
times inside one machine are a few microseconds, but a probe may straddle a PC
timer tick; each time group is checked to be a whole number of ticks and then
compared as "(T ms)".
"""
import contextlib
import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import netns
from harness.driver import Program, copy_program
from harness.require import require
from harness.waystep_lines import TIME_GROUP, lines_after_banner


def silence_icmp(host):
    """Drop every ICMP message the host sends."""
    host.nft("table ip waystep_silent {\n"
             " chain out { type filter hook output priority 0; policy accept;"
             " ip protocol icmp drop; }\n}\n")


def speak_icmp(host):
    host.run("nft", "delete", "table", "ip", "waystep_silent", check=False)


@contextlib.contextmanager
def silenced(*hosts):
    for h in hosts:
        silence_icmp(h)
    try:
        yield
    finally:
        for h in hosts:
            speak_icmp(h)


class WaystepCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not netns.available():
            raise unittest.SkipTest("network namespaces need root and iproute2")
        cls.net = netns.Network()
        try:
            cls.client, cls.r1, cls.r2, cls.r3, cls.dest = cls.net.line(
                ["client", "r1", "r2", "r3", "dest"])
            cls.net.hosts_file(cls.client, {cls.r1.address: "r1.test",
                                            cls.r3.address: "r3.test",
                                            cls.dest.address: "dest.test"})
        except BaseException:
            cls.net.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.net.cleanup()

    def trace(self, *args, keys=None, timeout=30):
        """Runs waystep in the client; returns (lines after the banner, exit code)."""
        with Program(["waystep", *args], netns=self.client.ns) as p:
            if keys is not None:
                p.send(keys)
            code = p.wait(timeout)
            return self.lines_of(p), code

    def lines_of(self, program):
        return lines_after_banner(program.output)

    def hop(self, n, host, name=None, times=1):
        """The expected line of hop n answered by host for `times` probes."""
        gateway = host.address.ljust(15) + (name.ljust(30) if name else "")
        return f"{n:2d}. {gateway}" + " ".join(["(T ms)"] * times)

    def full_path(self, names=True, times=1):
        def name(n):
            return n if names else None
        return [self.hop(1, self.r1, name("r1.test"), times),
                self.hop(2, self.r2, None, times),
                self.hop(3, self.r3, name("r3.test"), times),
                self.hop(4, self.dest, name("dest.test"), times)]

    def started(self):
        return ["attached", f"Trying {self.dest.address}"]


PRECISE_GROUP = re.compile(r"\((\d+\.\d{3}) ms\)")


class PreciseTrace(WaystepCase):
    """-precise (or modern): each probe's time from the monotonic clock, to the microsecond."""

    def test_times_of_every_hop_in_milliseconds_with_three_decimals(self):
        for args, env in ((["-precise"], None), (["-ping"], {"MODERN": "1"})):
            with self.subTest(args=args, env=env):
                # Two probes: a third's group would wrap a named hop's line at column 80.
                with Program(["waystep", self.dest.address, "2", "2", *args], env=env,
                             netns=self.client.ns) as p:
                    self.assertEqual(p.wait(30), 0, p.errors)
                    lines = self.lines_of(p)
                times = [float(t) for line in lines for t in PRECISE_GROUP.findall(line)]
                lines = [PRECISE_GROUP.sub("(T ms)", line) for line in lines]
                ending = "Waystep finished" + ("" if "-ping" in args else " - Port unreachable")
                self.assertEqual(lines, self.started() + self.full_path(times=2) + ["", ending])
                self.assertEqual(len(times), 8)
                self.assertTrue(all(t > 0 for t in times), times)
                # Inside one machine a hop takes microseconds: what ticks would show as 0.
                self.assertTrue(any(t < 1 for t in times), times)


class UdpTrace(WaystepCase):
    def test_path_with_names_ends_on_port_unreachable(self):
        lines, code = self.trace(self.dest.address, "2")
        self.assertEqual(lines, self.started() + self.full_path() +
                         ["", "Waystep finished - Port unreachable"])
        self.assertEqual(code, 0)

    def test_three_probes_per_hop_share_one_line(self):
        lines, code = self.trace(self.dest.address, "2", "3")
        self.assertEqual(lines, self.started() + self.full_path(times=3) +
                         ["", "Waystep finished - Port unreachable"])
        self.assertEqual(code, 0)

    def test_noid_shows_addresses_only(self):
        lines, _ = self.trace(self.dest.address, "2", "-noid")
        self.assertEqual(lines, self.started() + self.full_path(names=False) +
                         ["", "Waystep finished - Port unreachable"])

    def test_router_without_icmp_shows_stars(self):
        with silenced(self.r2):
            lines, _ = self.trace(self.dest.address, "1")
        path = self.full_path()
        path[1] = " 2. ***"
        self.assertEqual(lines, self.started() + path + ["", "Waystep finished - Port unreachable"])

    def test_one_port_per_hop_from_33434_whatever_the_host_text_names(self):
        # A listener on the fourth hop's port (33437) takes that probe without an
        # ICMP answer, so hop 4 stays silent and hop 5 (port 33438) reaches the host.
        listener = self.dest.popen(
            ["python3", "-c",
             "import socket, time\n"
             "socks = []\n"
             "for port in (80, 33437):\n"
             "    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
             "    s.bind(('0.0.0.0', port)); socks.append(s)\n"
             "print('ready', flush=True)\n"
             "time.sleep(60)\n"],
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(listener.stdout.readline().strip(), "ready")
            lines, _ = self.trace(self.dest.address + ":80", "1")
        finally:
            listener.kill()
            listener.wait()
            listener.stdout.close()
        path = self.full_path()[:3] + [" 4. ***", self.hop(5, self.dest, "dest.test")]
        self.assertEqual(lines, self.started() + path + ["", "Waystep finished - Port unreachable"])


class PingTrace(WaystepCase):
    def test_destination_echo_reply_ends_the_trace(self):
        lines, code = self.trace(self.dest.address, "2", "-ping")
        self.assertEqual(lines, self.started() + self.full_path() + ["", "Waystep finished"])
        self.assertEqual(code, 0)

    def test_ping_option_from_the_environment(self):
        with Program(["waystep", self.dest.address, "2", "2"], netns=self.client.ns,
                     env={"PING": "yes"}) as p:
            p.wait(30)
            lines = self.lines_of(p)
        self.assertEqual(lines, self.started() + self.full_path(times=2) + ["", "Waystep finished"])


class HostText(WaystepCase):
    def test_host_forms(self):
        cases = [
            # (parameters, typed input, lines before the trace)
            ([self.dest.address, "2"], None, []),
            (["dest.test", "2"], None, []),
            (["dest.test:23", "2"], None, []),
            ([], "dest.test\n", ["Host : dest.test"]),
        ]
        for args, typed, prompt in cases:
            with self.subTest(args=args, typed=typed):
                lines, code = self.trace(*args, keys=typed)
                self.assertEqual(lines, prompt + self.started() + self.full_path() +
                                 ["", "Waystep finished - Port unreachable"])
                self.assertEqual(code, 0)

    def test_unknown_host_ends_after_attached(self):
        cases = [(["nosuch.test"], None, []),
                 (["nosuch.test:80", "1", "3", "-ping"], None, []),
                 ([], "\n", ["Host :"])]
        for args, typed, prompt in cases:
            with self.subTest(args=args, typed=typed):
                lines, code = self.trace(*args, keys=typed)
                self.assertEqual(lines, prompt + ["attached"])
                self.assertNotEqual(code, 0)


class Keys(WaystepCase):
    def test_keys_during_a_silent_wait(self):
        # The wait is long; a key ends it at once. Escape also stops the trace.
        cases = [("\x1b", [" 2. ***"]),
                 ("x", [" 2. ***", *self.full_path()[2:], "",
                        "Waystep finished - Port unreachable"])]
        for key, tail in cases:
            with self.subTest(key=key), silenced(self.r2):
                with Program(["waystep", self.dest.address, "60"], netns=self.client.ns) as p:
                    p.expect(r"^ 1\. .*\n")
                    time.sleep(0.3)  # now inside hop 2's wait
                    sent = time.monotonic()
                    p.send(key)
                    code = p.wait(20)
                    self.assertLess(time.monotonic() - sent, 15, "the key ended the wait")
                    lines = self.lines_of(p)
                self.assertEqual(lines, self.started() + self.full_path()[:1] + tail)
                self.assertEqual(code, 0)

    def test_wait_zero_takes_only_answers_already_waiting(self):
        # Nobody answers: every probe of every hop finds nothing and the trace
        # runs through all 60 hops without waiting.
        with silenced(self.r1, self.r2, self.r3, self.dest):
            lines, code = self.trace(self.dest.address, "0", timeout=20)
        self.assertEqual(lines, self.started() + [f"{n:2d}. ***" for n in range(1, 61)])
        self.assertEqual(code, 0)


class Flood(WaystepCase):
    def test_a_flood_of_echo_replies_neither_stalls_nor_breaks_the_trace(self):
        # The client floods r1 with pings: every echo reply reaches waystep's
        # listening socket too, and each probe may read one instead of its answer.
        hop_line = re.compile(r"^(?:[ \d]\d\. |    )"
                              r"(?:\*\*\* |\(T ms\) |\d+\.\d+\.\d+\.\d+ +(?:[a-z0-9.]+ +)?)*$")
        flood = self.client.popen(["ping", "-f", "-q", "-c", "20000", "-w", "20",
                                   self.r1.address],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.2)
            with Program(["waystep", self.dest.address, "1", "2"], netns=self.client.ns) as p:
                code = p.wait(60)
                lines = self.lines_of(p)
        finally:
            flood.kill()
            flood.wait()
        self.assertEqual(code, 0)
        self.assertEqual(lines[:2], self.started())
        trace = lines[2:]
        if "" in trace:
            self.assertTrue(trace[-1].startswith("Waystep finished"), trace)
            trace = trace[:trace.index("")]
        hops = [line for line in trace if not line.startswith("    ")]
        self.assertEqual([int(line[:2]) for line in hops], list(range(1, len(hops) + 1)))
        for line in trace:
            self.assertRegex(line + " ", hop_line)  # a row loses its trailing blank


class RawRight(unittest.TestCase):
    """Run as nobody: without cap_net_raw one line says what is missing; with it the trace runs."""

    def run_as_nobody(self, capable):
        if os.geteuid() != 0:
            self.fail("needs root to give and drop the right")
        with tempfile.TemporaryDirectory() as d:
            path = copy_program("waystep", d)
            if capable:
                subprocess.run(["setcap", "cap_net_raw+ep", path], check=True)
            with Program([path, "127.0.0.1", "1"], user="nobody") as p:
                code = p.wait(10)
                out = [TIME_GROUP.sub("(T ms)", line) for line in p.output.split("\n")[1:]]
                return out, p.errors, code, path

    def test_without_the_right(self):
        out, err, code, path = self.run_as_nobody(False)
        self.assertEqual(out, ["attached", ""])
        self.assertEqual(err, "waystep: 127.0.0.1: opening a raw ICMP socket needs root or the CAP_NET_RAW "
                              f"capability; grant it (as root) with: setcap cap_net_raw+ep {path}\n")
        self.assertEqual(code, 2)

    def test_with_the_capability(self):
        out, err, code, _ = self.run_as_nobody(True)
        self.assertEqual(out, ["attached", "Trying 127.0.0.1",
                               " 1. 127.0.0.1      localhost                     (T ms)", "",
                               "Waystep finished - Port unreachable", ""])
        self.assertEqual((err, code), ("", 0))


if __name__ == "__main__":
    unittest.main()
