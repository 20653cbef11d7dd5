"""What every program of the suite does as a Linux tool: --help and --version before
anything else, one line on standard error and the documented code when it ends on a
failure (its screen unchanged), and an end at once when its standard output goes away."""
import signal
import socket
import subprocess
import time
import unittest

from harness import netns
from harness.driver import Program, program_path

PROGRAMS = ["knockle", "waystep", "tollan", "ferrix", "seekwell"]
UNROUTED = "198.19.255.1"  # a test host of its own has no route there
# The resolver's words, as the test host's name server (none listening) makes it say them.
RESOLVER = "(Name or service not known|Temporary failure in name resolution)"


def loopback_packets(host):
    """Packets sent on the namespace's loopback so far (read inside the namespace)."""
    out = host.run("cat", "/proc/net/dev")
    for line in out.splitlines():
        name, _, counters = line.partition(":")
        if name.strip() == "lo":
            return int(counters.split()[9])  # transmitted packets
    raise AssertionError(f"no loopback in:\n{out}")


class Needs(unittest.TestCase):
    def setUp(self):
        self.assertTrue(netns.available(), "these tests need root and iproute2 (network namespaces)")
        self.net = netns.Network()
        self.addCleanup(self.net.cleanup)
        self.solo = self.net.host("solo")  # only its loopback, no name server
        self.net.hosts_file(self.solo, {})

    def run_program(self, argv, env=None, netns_host=True, timeout=60):
        prog = Program(argv, env=env, netns=self.solo.ns if netns_host else None)
        with prog:
            prog.close_input()
            code = prog.wait(timeout)
        return code, prog.output, prog.errors


class HelpAndVersion(Needs):
    def test_each_program_answers_and_does_nothing_else(self):
        no_display = {"DISPLAY": ""}
        for name in PROGRAMS:
            for argv, first in (([name, "--help"], f"Usage: {name} "),
                                ([name, "127.0.0.1", "--help"], f"Usage: {name} "),
                                ([name, "--version"], f"{name} (netsuite) ")):
                with self.subTest(argv=argv):
                    before = loopback_packets(self.solo)
                    code, out, err = self.run_program(argv, env=no_display, timeout=20)
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertTrue(out.startswith(first), out)
                    self.assertEqual(loopback_packets(self.solo), before, "it sent something")
                    if "--help" in argv:
                        self.assertIn("Exit codes:", out)
                        self.assertIn("domain", out)  # the settings every program reads
                    else:
                        self.assertRegex(out, r"^\S+ \(netsuite\) \d+\.\d+\.\d+\n$")

    def test_additions_are_listed_under_one_heading(self):
        additions = {"knockle": ["-count=N", "-summary", "-interval=SECONDS", "-precise", "-inet6"],
                     "waystep": ["-precise", "-inet6"], "tollan": ["-inet6"],
                     "ferrix": ["-inet6"], "seekwell": ["-inet6"]}
        for name, options in additions.items():
            with self.subTest(name=name):
                code, out, err = self.run_program([name, "--help"], timeout=20)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.count("For today's habits"), 1, out)
                heading = out.index("\nFor today's habits")
                self.assertIn("MODERN=1", out[heading:])
                block = out[heading:out.index("\nSettings are read", heading)]
                for option in options:
                    self.assertIn("\n  " + option + " ", block)


class FailureEnds(Needs):
    """Each failure: the screen the program shows anyway, then one line on stderr."""

    def test_failures_give_their_code_and_one_line(self):
        closed = "127.0.0.1:9"
        cases = [
            # argv, code, screen lines, the stderr line
            (["tollan", "127.0.0.1", "9"], 3, ["tollan - Telnet client", "Trying 127.0.0.1"],
             "tollan: 127.0.0.1:9: Connection refused"),
            (["ferrix", closed, "-a"], 3, ["ferrix - interactive FTP client", "trying 127.0.0.1"],
             "ferrix: 127.0.0.1:9: Connection refused"),
            (["tollan", UNROUTED], 3, ["tollan - Telnet client", f"Trying {UNROUTED}"],
             f"tollan: {UNROUTED}:23: Network is unreachable"),
            (["ferrix", UNROUTED, "-a"], 3, ["ferrix - interactive FTP client", f"trying {UNROUTED}"],
             f"ferrix: {UNROUTED}:21: Network is unreachable"),
            (["tollan", "nosuch.test"], 1, ["tollan - Telnet client"],
             "tollan: nosuch.test: " + RESOLVER),
            (["ferrix", "nosuch.test", "-a"], 1, ["ferrix - interactive FTP client"],
             "ferrix: nosuch.test: " + RESOLVER),
            (["ferrix", "nosuch.test", "-a", "-inet6"], 1, ["ferrix - interactive FTP client"],
             "ferrix: nosuch.test: " + RESOLVER),
            (["tollan", "nosuch.test", "-inet6"], 1, ["tollan - Telnet client"],
             "tollan: nosuch.test: " + RESOLVER),
            (["knockle", "nosuch.test"], 1,
             ["knockle: pings a host at a steady period (+ longer, - shorter, Esc ends)",
              "Trying 0.0.0.0"],
             "knockle: nosuch.test: " + RESOLVER),
            (["waystep", "nosuch.test"], 1,
             ["waystep: route tracer (any key ends a probe's wait, Esc stops the trace)",
              "attached"],
             "waystep: nosuch.test: " + RESOLVER),
            (["ferrix", "-a"], 1, ["Host :", "ferrix - interactive FTP client",
                                    "Please provide Host name"],
             "ferrix: no host name given"),
        ]
        self.check_failures(cases)

    @unittest.skipUnless(netns.kernel_has_ipv6(), "the kernel here has no IPv6")
    def test_failures_on_ipv6_loopback(self):
        self.check_failures([
            (["tollan", "::1", "9"], 3, ["tollan - Telnet client", "Trying ::1"],
             r"tollan: \[::1\]:9: Connection refused"),
            (["ferrix", "[::1]:9", "-a"], 3, ["ferrix - interactive FTP client", "trying ::1"],
             r"ferrix: \[::1\]:9: Connection refused"),
        ])

    def check_failures(self, cases):
        """Each case: argv, code, screen lines, the stderr line (a pattern, "." as itself)."""
        for argv, code, screen, line in cases:
            with self.subTest(argv=argv):
                got, out, err = self.run_program(argv)
                self.assertEqual(out.split("\n"), screen + [""])
                self.assertRegex(err, "^" + line.replace(".", r"\.") + "\n$")
                self.assertEqual(got, code)

    def test_no_display(self):
        code, out, err = self.run_program(["seekwell"], env={"DISPLAY": ":9999"}, timeout=20)
        self.assertEqual((code, out), (5, ""))
        self.assertEqual(err, "seekwell: :9999: cannot open the X display; run it in an X "
                              "session or set DISPLAY\n")


@unittest.skipUnless(netns.kernel_has_ipv6(), "the kernel here has no IPv6")
class EachAddressInTurn(Needs):
    """With the setting inet6 a name's IPv6 addresses come too, in the resolver's order,
    and a stream program tries each until one connects; without it, only IPv4."""

    def test_a_refused_address_is_followed_by_the_next(self):
        # both.test is ::1 and 127.0.0.1; only 127.0.0.1 listens (and closes at once).
        self.net.hosts_file(self.solo, {"::1": "both.test", "127.0.0.1": "both.test"})
        with netns.entered(self.solo.ns):
            listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        port = listener.getsockname()[1]
        cases = [
            (["tollan", "both.test", str(port), "-inet6"], "Trying",
             ["Trying ::1", "Trying 127.0.0.1"]),
            (["tollan", "both.test", str(port)], "Trying", ["Trying 127.0.0.1"]),
            (["ferrix", f"both.test:{port}", "-a", "-modern"], "trying",
             ["trying ::1", "trying 127.0.0.1"]),
            (["ferrix", f"both.test:{port}", "-a"], "trying", ["trying 127.0.0.1"]),
        ]
        for argv, word, tried in cases:
            with self.subTest(argv=argv):
                prog = Program(argv, netns=self.solo.ns)
                with prog:
                    listener.settimeout(20)
                    conn, _ = listener.accept()
                    conn.close()
                    prog.close_input()
                    prog.wait(30)
                self.assertEqual([line for line in prog.output.split("\n")
                                  if line.startswith(word + " ")], tried)


class UnknownOptions(Needs):
    """An option a program does not read ends it before it shows or sends anything."""

    def test_each_program_names_the_option_and_sends_nothing(self):
        # Every address routed to the namespace's own loopback: whatever a program sent,
        # to 5.0.0.0 or anywhere, would be counted there and go no further.
        self.solo.run("ip", "route", "add", "default", "dev", "lo")
        cases = [
            # iputils ping's habit: without the rule, 5 is the host and 127.0.0.1 the period
            (["knockle", "-c", "5", "127.0.0.1"], "-c"),
            (["knockle", "127.0.0.1", "-c", "5"], "-c"),  # else a 5 s period to 127.0.0.1
            (["knockle", "127.0.0.1", "-d", "--count=3"], "--count"),
            (["waystep", "127.0.0.1", "-n"], "-n"),
            (["tollan", "127.0.0.1", "-e=^a"], "-e"),
            (["ferrix", "127.0.0.1", "-a", "-p"], "-p"),
            (["seekwell", "-archie=127.0.0.1", "-server=127.0.0.1"], "-server"),
        ]
        for argv, option in cases:
            with self.subTest(argv=argv):
                before = loopback_packets(self.solo)
                code, out, err = self.run_program(argv, env={"DISPLAY": ""}, timeout=20)
                self.assertEqual((code, out), (64, ""), err)
                self.assertEqual(err, f"{argv[0]}: {option}: unknown option "
                                      f"({argv[0]} --help lists them)\n")
                self.assertEqual(loopback_packets(self.solo), before, "it sent something")

    def test_known_options_in_any_case_and_the_environment_pass(self):
        # MODERN and a variable no program reads come from the environment: never checked.
        env = {"NOSUCHSETTING": "1", "MODERN": "0"}
        code, out, err = self.run_program(["knockle", "nosuch.test", "-D", "-MTU=576", "-modern"],
                                          env=env)
        self.assertEqual(code, 1, err)  # it went on to the lookup
        self.assertIn("Trying 0.0.0.0", out)


class ClosedOutput(Needs):
    def test_knockle_into_head_ends_within_a_period(self):
        path = program_path("knockle")
        proc = subprocess.Popen(netns.command(self.solo.ns, [path, "127.0.0.1"]),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        lines = [proc.stdout.readline() for _ in range(3)]  # what `head -3` shows
        closed = time.monotonic()
        proc.stdout.close()
        try:
            code = proc.wait(1.0 + 2.0)  # the period, and room for a loaded machine
        except subprocess.TimeoutExpired:
            self.fail("knockle went on pinging into a closed pipe")
        self.assertLess(time.monotonic() - closed, 3.0)
        self.assertEqual(lines[1], b"Trying 127.0.0.1\n")
        self.assertTrue(lines[2].startswith(b"127.0.0.1      id=    1"), lines)
        self.assertEqual(code, -signal.SIGPIPE)
        self.assertEqual(proc.stderr.read(), b"")
        proc.stdin.close()
        proc.stderr.close()


if __name__ == "__main__":
    unittest.main()
