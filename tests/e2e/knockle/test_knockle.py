"""knockle as a user runs it: through stream mode, keys typed at chosen moments.

Every test runs knockle in network namespaces of its own, so that no other
test's ICMP traffic on the machine's loopback reaches its raw socket."""
import os
import re
import signal
import subprocess
import tempfile
import unittest

from harness import netns
from harness.driver import BUILD_DIR, Program, copy_program
from harness.knockle_lines import answer, lines_after_trying
from harness.require import require

ESC = "\x1b"


@require(None if netns.available() else "needs root and iproute2 (network namespaces)")
class KnockleTest(unittest.TestCase):
    def setUp(self):
        self.net = netns.Network()
        self.addCleanup(self.net.cleanup)

    def solo(self):
        """A host of its own: only its loopback, and no name server."""
        host = self.net.host("solo")
        self.net.hosts_file(host, {})
        return host

    def start(self, host, *args, **kw):
        prog = Program(["knockle", *args], netns=host.ns, **kw)
        self.addCleanup(prog.__exit__)
        return prog

    def assert_answers(self, prog, host, first, last, period):
        """Answer lines first..last, one after the other, nothing between them."""
        for seq in range(first, last + 1):
            prog.expect(answer(host, seq, period) + "\n")
        got = lines_after_trying(prog.output)
        start = next(i for i, line in enumerate(got) if re.match(answer(host, first, period), line))
        for offset, line in enumerate(got[start:start + last - first + 1]):
            self.assertRegex(line, "^" + answer(host, first + offset, period) + "$")

    def assert_only_answers(self, prog, host, period):
        """After Escape: nothing but consecutive answer lines, then the line end Escape left."""
        got = lines_after_trying(prog.output)
        self.assertEqual(got[-2:], ["", ""])
        for seq, line in enumerate(got[:-2], start=1):
            self.assertRegex(line, "^" + answer(host, seq, period) + "$")

    def stop(self, prog):
        prog.send(ESC)
        self.assertEqual(prog.wait(), 0, prog.errors)
        self.assertEqual(prog.errors, "")

    def test_loopback_answer_lines_and_period_shown(self):
        for args, period in (([], 1000), (["2"], 2000), (["70"], 4464), (["-d"], 1000)):
            with self.subTest(args=args):
                prog = self.start(self.solo(), "127.0.0.1", *args)
                prog.expect("^Trying 127.0.0.1\n")
                last = 3 if period <= 1000 else 1
                self.assert_answers(prog, "127.0.0.1", 1, last, period)
                self.stop(prog)
                banner, trying = prog.output.split("\n")[:2]
                self.assertTrue(banner.strip())
                self.assertEqual(trying, "Trying 127.0.0.1")
                # Linux hands a raw socket its own echo requests on loopback: none may show.
                self.assert_only_answers(prog, "127.0.0.1", period)

    def test_period_that_is_not_a_number_sends_back_to_back(self):
        prog = self.start(self.solo(), "127.0.0.1", "1x")
        prog.expect(answer("127.0.0.1", 50, 0))  # within moments, not 50 seconds
        self.stop(prog)  # keys still count between requests

    def test_plus_and_minus_keys(self):
        prog = self.start(self.solo(), "127.0.0.1")
        prog.expect(answer("127.0.0.1", 1, 1000))
        prog.send("+" * 8)  # eight presses double the period
        prog.expect(answer("127.0.0.1", 2, 2000))
        prog.send("-" * 16)
        prog.expect(answer("127.0.0.1", 3, 500))
        prog.send("-+" * 3 + "-")  # one step shorter
        prog.expect(answer("127.0.0.1", 4, 459))
        self.stop(prog)
        self.assertNotIn("\n\n127", prog.output)  # keys lose no answer

    def test_other_key_sends_the_next_request_at_once(self):
        prog = self.start(self.solo(), "127.0.0.1", "60")
        prog.expect(answer("127.0.0.1", 1, 60000 % 65536))
        prog.send("x")
        prog.expect(answer("127.0.0.1", 2, 60000 % 65536), timeout=20)
        self.stop(prog)

    def test_escape_counts_only_as_the_last_key_read(self):
        prog = self.start(self.solo(), "127.0.0.1")
        prog.expect(answer("127.0.0.1", 1, 1000))
        prog.send(ESC + "x")  # Escape, then another key in the same round: it goes on
        prog.expect(answer("127.0.0.1", 2, 1000))
        prog.send("x" + ESC)
        self.assertEqual(prog.wait(), 0)
        self.assertNotRegex(prog.output, answer("127.0.0.1", 3, 1000))

    def test_no_parameters_asks_for_the_host(self):
        prog = self.start(self.solo())
        prog.send("127.0.0.1\n")
        prog.expect("^host : 127.0.0.1\nTrying 127.0.0.1\n")
        self.assert_answers(prog, "127.0.0.1", 1, 1, 1000)
        self.stop(prog)

    def test_unknown_host_ends_after_trying(self):
        # After the screen, one line on standard error names the host as typed (a control
        # character shown as "?") and the resolver's reason.
        for args, named in ((["no-such-host.invalid"], "no-such-host.invalid: "),
                            (["-d"], ""), (["nohost:21", "2"], "nohost:21: "),
                            (["bad host!\x7f"], "bad host!?: ")):
            with self.subTest(args=args):
                prog = self.start(self.solo(), *args)
                self.assertEqual(prog.wait(), 1)
                self.assertEqual(prog.output.split("\n")[1:], ["Trying 0.0.0.0", ""])
                self.assertRegex(prog.errors, "^knockle: " + re.escape(named) + r"\w[^\n]*\n$")

    def test_another_programs_answers_show_like_its_own(self):
        host = self.solo()
        prog = self.start(host, "127.0.0.1", "60")
        prog.expect(answer("127.0.0.1", 1, 60000))
        host.run("ping", "-c", "3", "-i", "0.2", "-p", "55", "127.0.0.1")
        for seq in (1, 2, 3):  # ping's sequence numbers; the first is not the one expected
            prog.expect(answer("127.0.0.1", seq, 60000) + "\n", timeout=5)
        self.stop(prog)
        got = lines_after_trying(prog.output)
        self.assertEqual(got[1], "")
        for line, seq in zip(got[2:5], (1, 2, 3)):
            self.assertRegex(line, "^" + answer("127.0.0.1", seq, 60000) + "$")

    def test_icmp_error_from_the_destination(self):
        client, dest = self.net.line(["client", "dest"])
        dest.nft("""table inet knockle {
          chain input {
            type filter hook input priority 0; policy accept;
            icmp type echo-request reject with icmp type admin-prohibited
          }
        }""")
        prog = self.start(client, dest.address + ":23")  # the port is ignored
        icmp = ("ICMP " + re.escape(dest.address.ljust(15) + "0.0.0.0".ljust(15)) +
                r" 3 13 [0-9A-F]{4} 0 0\n")
        prog.expect(f"^Trying {re.escape(dest.address)}\n")
        prog.expect(f"^{icmp}{icmp}", timeout=15)
        self.stop(prog)
        got = lines_after_trying(prog.output)
        self.assertEqual(got[-2:], ["", ""])
        for line in got[:-2]:
            self.assertRegex(line + "\n", "^" + icmp + "$")

    def test_lost_answers_leave_one_empty_line(self):
        client, dest = self.net.line(["client", "dest"])
        dest.nft("""table inet knockle {
          chain input {
            type filter hook input priority 0; policy accept;
            icmp type echo-request icmp sequence { 2, 3 } drop
          }
        }""")
        prog = self.start(client, dest.address)
        prog.expect(answer(dest.address, 1, 1000))
        prog.send("-" * 16)  # 250 ms: the rest comes sooner
        prog.expect(answer(dest.address, 5, 250))
        self.stop(prog)
        got = lines_after_trying(prog.output)
        self.assertRegex(got[0], answer(dest.address, 1, 1000))
        self.assertEqual(got[1], "")
        self.assertRegex(got[2], answer(dest.address, 4, 250))
        self.assertRegex(got[3], answer(dest.address, 5, 250))

    def test_without_the_raw_socket_right(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = copy_program("knockle", tmp)
            prog = Program([path, "127.0.0.1"], netns=self.solo().ns, user="nobody", cwd=tmp)
            self.addCleanup(prog.__exit__)
            code = prog.wait()
        self.assertEqual(code, 2)
        self.assertIn("Trying 127.0.0.1", prog.output)
        errors = prog.errors.splitlines()
        self.assertEqual(len(errors), 1, prog.errors)
        self.assertIn("CAP_NET_RAW", errors[0])
        self.assertIn(f"setcap cap_net_raw+ep {path}", errors[0])

    def test_installed_as_the_readme_says_any_user_pings(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)
            subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", tmp], check=True,
                           capture_output=True)
            path = os.path.join(tmp, "bin", "knockle")
            subprocess.run(["setcap", "cap_net_raw+ep", path], check=True)
            prog = Program([path, "127.0.0.1"], netns=self.solo().ns, user="nobody", cwd=tmp)
            self.addCleanup(prog.__exit__)
            prog.expect(answer("127.0.0.1", 1, 1000))
            self.stop(prog)


SUMMARY = re.compile(r"^--- (?P<host>\S+) knockle statistics ---\n"
                     r"(?P<sent>\d+) packets transmitted, (?P<received>\d+) received, "
                     r"(?P<loss>[\d.]+)% packet loss, time (?P<time>\d+)ms\n"
                     r"(?:rtt min/avg/max/mdev = (?P<min>[\d.]+)/(?P<avg>[\d.]+)/"
                     r"(?P<max>[\d.]+)/(?P<mdev>[\d.]+) ms\n)?\Z", re.M)
PRECISE = r"127\.0\.0\.1      id= +(\d+) rtt = +(\d+\.\d{3})ms period = +\d+"


def echo_counter(host):
    """The echo requests that reached the host (its nft counter, below)."""
    out = host.run("nft", "list", "ruleset")
    return int(re.search(r"echo-request counter packets (\d+)", out).group(1))


COUNT_REQUESTS = """table inet knockle {
  chain input {
    type filter hook input priority 0; policy accept;
    icmp type echo-request counter %s
  }
}"""


@require(None if netns.available() else "needs root and iproute2 (network namespaces)")
class KnockleHabitsTest(unittest.TestCase):
    """The settings of today's habits: count, summary, interval, precise."""
    setUp = KnockleTest.setUp
    solo = KnockleTest.solo
    start = KnockleTest.start

    def summary(self, prog):
        m = SUMMARY.search(prog.output)
        self.assertIsNotNone(m, prog.output)
        return m

    def test_count_ends_with_the_summary_of_what_was_sent_and_answered(self):
        client, dest = self.net.line(["client", "dest"])
        silent = self.net.host("silent")
        for h, verdict in ((dest, "accept"), (silent, "drop")):
            h.nft(COUNT_REQUESTS % verdict)
        self.net.link(client, silent)
        silent_address = silent.addresses[0]
        client.nft(COUNT_REQUESTS % "accept")  # its own loopback's requests
        cases = [
            # host, address, extra settings, the answers, exit code
            (client, "127.0.0.1", [], 5, 0),
            (dest, dest.address, [], 5, 0),
            (dest, dest.address, ["-precise"], 5, 0),
            (silent, silent_address, [], 0, 1),
        ]
        for target, address, extra, answered, code in cases:
            with self.subTest(address=address, extra=extra):
                before = echo_counter(target)
                prog = self.start(client, address, "-count=5", "-summary", "-interval=0.2", *extra)
                self.assertEqual(prog.wait(timeout=20), code, prog.errors)
                self.assertEqual(prog.errors, "")
                self.assertEqual(echo_counter(target) - before, 5)  # sent: exactly the count
                m = self.summary(prog)
                self.assertEqual((m["host"], int(m["sent"]), int(m["received"])),
                                 (address, 5, answered))
                self.assertEqual(float(m["loss"]), 100.0 * (5 - answered) / 5)
                got = lines_after_trying(prog.output)
                answers = [line for line in got if "id=" in line]
                self.assertEqual(len(answers), answered)
                self.assertEqual(got[len(answers)], "")  # an empty line before the summary
                if answered:
                    self.assertLessEqual(float(m["min"]), float(m["avg"]))
                    self.assertLessEqual(float(m["avg"]), float(m["max"]))
                    # four periods (on the millisecond count), and the last answer
                    self.assertGreaterEqual(int(m["time"]), 4 * 200 * 0.98)
                    if "-precise" in extra:
                        times = [float(re.search(r"rtt = +([\d.]+)ms", a).group(1)) for a in answers]
                        self.assertTrue(all(re.search(r"rtt = +\d+\.\d{3}ms period", a) for a in answers))
                        self.assertAlmostEqual(min(times), float(m["min"]), delta=0.0011)
                        self.assertAlmostEqual(max(times), float(m["max"]), delta=0.0011)
                else:
                    self.assertIsNone(m["min"])  # no round trips: no rtt line
                    self.assertGreaterEqual(int(m["time"]), (4 * 200 + 1000) * 0.98)  # the last waited

    def test_every_end_shows_the_summary(self):
        cases = [("Escape", ESC, 0), ("Ctrl+C", "\x03", 0), ("SIGINT", signal.SIGINT, 0),
                 ("SIGTERM", signal.SIGTERM, 0)]
        for name, end, code in cases:
            with self.subTest(end=name):
                prog = self.start(self.solo(), "127.0.0.1", "-interval=0.1", "-modern")
                prog.expect(PRECISE)  # modern: precise times too
                prog.expect(r"id=    3 ")
                if isinstance(end, str):
                    prog.send(end)
                else:
                    prog.signal(end)
                self.assertEqual(prog.wait(), code, prog.errors)
                m = self.summary(prog)
                self.assertGreaterEqual(int(m["sent"]), 3)
                self.assertGreaterEqual(int(m["received"]), 3)
                answers = [line for line in lines_after_trying(prog.output) if "id=" in line]
                self.assertEqual(len(answers), int(m["received"]))

    def test_nothing_answered_until_ctrl_c_ends_with_code_one(self):
        client, dest = self.net.line(["client", "dest"])
        dest.nft(COUNT_REQUESTS % "drop")
        prog = self.start(client, dest.address, "-summary", "-interval=0.1")
        prog.expect(f"^Trying {re.escape(dest.address)}\n")
        while echo_counter(dest) < 3:
            prog.collect(0.1)
        prog.send("\x03")
        self.assertEqual(prog.wait(), 1, prog.errors)
        m = self.summary(prog)
        self.assertEqual(int(m["received"]), 0)
        self.assertEqual(m["loss"], "100")

    def test_interval_sets_the_period_in_decimal_seconds(self):
        prog = self.start(self.solo(), "127.0.0.1", "-interval=0.05", "-count=40")
        self.assertEqual(prog.wait(timeout=30), 0, prog.errors)
        m = self.summary(prog)
        self.assertEqual((int(m["sent"]), int(m["received"])), (40, 40))
        # 39 periods of 50 ms: never shorter (bench/knockle_habits.py measures the rate)
        self.assertGreaterEqual(int(m["time"]), 39 * 50 * 0.98)
        answers = [line for line in lines_after_trying(prog.output) if "id=" in line]
        self.assertTrue(all(line.endswith("period =    50") for line in answers), answers)

    def test_unusable_values_end_before_anything_is_sent(self):
        host = self.solo()
        for args, line in ((["-count=many"], "knockle: count=many: not a whole number of requests from 1 on"),
                           (["-interval=1e-3"], "knockle: interval=1e-3: not a number of seconds from 0 to 65.535")):
            with self.subTest(args=args):
                prog = self.start(host, "127.0.0.1", *args)
                self.assertEqual(prog.wait(), 64)
                self.assertEqual((prog.output, prog.errors), ("", line + "\n"))

    def test_user_other_than_root_sends_at_most_one_request_per_2_ms(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = copy_program("knockle", tmp)
            subprocess.run(["setcap", "cap_net_raw+ep", path], check=True)
            cases = [(["0"], "period 0"), (["-interval=0.0005"], "interval 0.5 ms"),
                     (["-interval=0.002"], "interval 2 ms")]
            for args, name in cases:
                with self.subTest(name):
                    prog = Program([path, "127.0.0.1", *args, "-count=200"], netns=self.solo().ns,
                                   user="nobody", cwd=tmp)
                    self.addCleanup(prog.__exit__)
                    self.assertEqual(prog.wait(timeout=30), 0, prog.errors)
                    m = self.summary(prog)
                    self.assertEqual(int(m["sent"]), 200)
                    self.assertGreaterEqual(int(m["time"]), 199 * 2)


if __name__ == "__main__":
    unittest.main()
