"""knockle as a user runs it: through stream mode, keys typed at chosen moments.

Every test runs knockle in network namespaces of its own, so that no other
test's ICMP traffic on the machine's loopback reaches its raw socket."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import netns
from harness.driver import BUILD_DIR, Program, copy_program
from harness.require import require

ESC = "\x1b"


def answer(host, seq, period):
    """The exact answer line: padded host, id in 5 columns, rtt in 10, period in 5."""
    return (re.escape(host.ljust(15)) + "id=" + f"{seq:>5}" + r" rtt = [ \d]{9}\d" +
            "ms period = " + f"{period:>5}")


def lines_after_trying(output):
    """The lines after the "Trying" line, as stream mode writes them."""
    lines = output.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("Trying "):
            return lines[i + 1:]
    raise AssertionError(f"no Trying line in:\n{output}")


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

if __name__ == "__main__":
    unittest.main()
